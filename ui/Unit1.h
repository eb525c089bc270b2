#pragma once
// The main window: the satellite grid, the channel grid, three buttons and
// the status bar. Each user action has one handler; every handler runs
// through the Guard, which shows a failure in a message box and then
// brings the window up to date with the session. The questions the window
// asks are Prompts', what it does with list files ListFiles', the edits in
// the grids GridEdits', its place on the screen WindowPlace's.

#include "operations/Session.h"
#include "ui/Guard.h"
#include "ui/Prompts.h"

#include <QWidget>

#include <memory>

class DbGrid;
class FindBar;
class GridEdits;
class ListFiles;
class NumberingMenu;
class QFrame;
class QPushButton;
class QStatusBar;
class StatusLabel;
class TableModel;
class WindowPlace;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    ops::Session &session() { return session_; }
    void setDialogRunner(Prompts::DialogRunner runner) { prompts_.setDialogRunner(std::move(runner)); }
    // The system's ANSI code page as the window takes it (tests set another
    // one): the code page names are read in unless the user chose one.
    void setAnsiCodePage(unsigned ansiCodePage);

    // Import of a file named without the open dialog (a file dropped on
    // the window, a recent list, or one named on the command line),
    // through the guard.
    void openFile(const QString &fileName);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void DBGrid1CellClick(const QModelIndex &index);
    void FormShow();
    void FormClose();
    // The choices of Button2's context menu.
    void NumberFromClick();
    void ContinueNumberingClick();
    void NumbersFromListClick();
    // Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z: the last change to the channel
    // rows undone, or the last one undone made again.
    void UndoClick();
    void RedoClick();
    // A click on a title of the channel grid: "№ канала" shows the channels
    // in number order, "Название канала" in name order.
    void DBGrid2TitleClick(int column);
    // Ctrl+Up and Ctrl+Down in number order: the current channel one place
    // up (-1) or down (+1).
    void MoveClick(int step);
    // F1, and "Справка" of Button2's context menu: the help window.
    void HelpClick();
    // "Сохранить список как текст…" of Button3's context menu.
    void SaveTextClick();
    // Ctrl+F: the find field of the grid that has the focus (the channel
    // grid's when neither has).
    void FindClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The window's parts, each with its member's name as object name, by
    // which tests find them.
    DbGrid *DBGrid1;
    DbGrid *DBGrid2;
    QFrame *Panel1;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QStatusBar *StatusBar1;
    StatusLabel *StatusPanel; // the status bar's one panel
    // The context menu of Button2.
    NumberingMenu *NumberingMenu1;
    // The find fields of the satellite grid and of the channel grid.
    FindBar *FindBar1;
    FindBar *FindBar2;

    // The constructor's steps: the window, its grids, its panel, then the
    // connections of every action to its handler.
    void buildWindow();
    void buildGrids();
    void buildPanel();
    void wire();
    void addMenusAndShortcuts();
    void syncWithSession();
    // Asks about unsaved numbers before they would be lost (the window
    // closed, another list opened); false when the user keeps them.
    bool mayDropNumbers();

    ops::Session session_;
    Prompts prompts_;
    Guard guard_;
    TableModel *model1_;
    TableModel *model2_;
    std::unique_ptr<GridEdits> edits_;
    std::unique_ptr<ListFiles> files_;
    std::unique_ptr<WindowPlace> place_;
    bool placed_ = false;
    int lastStartNumber_ = 1; // proposed by the start number's dialog
};
