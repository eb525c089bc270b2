#pragma once
// The main window: the satellite grid, the channel grid, three buttons and
// the status bar. Each user action has one handler; every handler runs
// through one guard that shows a failure in a message box and then brings
// the window up to date with the session.

#include "operations/NumberingChoices.h"
#include "ui/DbGrid.h"
#include "ui/TableModel.h"

#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class FindBar;
class NumberingMenu;
class QAction;
class QActionGroup;
class QMenu;
class QFileDialog;
class QFrame;
class QLabel;
class QMessageBox;
class QPushButton;
class QStatusBar;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Runs a file dialog and returns the chosen name, or nothing when the
    // user cancels. Tests replace it to answer the dialogs.
    using DialogRunner = std::function<std::optional<QString>(QFileDialog &)>;
    void setDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }

    ops::Session &session() { return session_; }

    // A message as shown: "." appended unless it is empty or ends in a
    // character that sorts at or before ".".
    static QString messageText(const QString &message);

    // The design's client size, and the smallest the window can be made:
    // the buttons whole and each grid showing its titles and a few rows.
    static QSize designSize();
    static QSize minimumClientSize();
    // Where each part goes in a client area of `size`: the design's
    // rectangles at the design size; larger, the satellite grid grows in
    // height, the channel grid in width and height, and the panel stays at
    // the bottom; smaller (down to the minimum), the grids give up height.
    struct Layout {
        QRect grid1, grid2, panel, status;
    };
    static Layout layoutFor(QSize size);
    // The client rectangle for a window asked for at `wanted` so that,
    // with its frame, it lies wholly inside `available`: moved first, then
    // made smaller down to the minimum size.
    static QRect fittedOnScreen(const QRect &wanted, const QRect &available, const QMargins &frame);
    // Whether enough of the place kept from the last run lies on one of
    // `screens` (their available rectangles) to take hold of the window
    // there: a place off every screen is not restored.
    static bool placeReachable(const QRect &saved, const QList<QRect> &screens);
    // The system's ANSI code page as the window takes it (tests set another
    // one): the code page names are read in unless the user chose one.
    void setAnsiCodePage(unsigned ansiCodePage);

    // The question asked on closing, or opening another list, with numbers
    // not yet saved.
    static QString closeQuestion();
    // The buttons of the question before a save that would drop numbers the
    // file had.
    static QString dropNumbersButton();
    static QString keepNumbersButton();
    // Makes `box` that question about the channels of `dropped`; tells its
    // two buttons besides Отмена.
    struct FileNumbersButtons {
        QPushButton *drop, *keep;
    };
    static FileNumbersButtons makeFileNumbersQuestion(QMessageBox &box, const ops::DroppedNumbers &dropped);

    // Import of a file named without the open dialog (a file dropped on
    // the window, or named on the command line), through the guard.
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
    // up or down.
    void MoveUpClick();
    void MoveDownClick();
    // F1, and "Справка" of Button2's context menu: the help window.
    void HelpClick();
    // "Сохранить список как текст…" of Button3's context menu.
    void SaveTextClick();
    // Ctrl+F: the find field of the grid that has the focus (the channel
    // grid's when neither has).
    void FindClick();
    // A choice of the code page menu ("Кодировка имён" on Button1's context
    // menu): kept in the settings, and the list open read again in it. An
    // empty name goes back to the system's code page.
    void chooseCodePage(const QString &name);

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
    QLabel *StatusPanel; // the status bar's one panel
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;
    // The context menu of Button2 and the dialog choosing an earlier list.
    NumberingMenu *NumberingMenu1;
    QFileDialog *OpenDialog2;
    // The find fields of the satellite grid and of the channel grid.
    // The lists opened last, offered by Button1's context menu.
    QMenu *RecentMenu1;
    // The save dialog of the list as text.
    QFileDialog *SaveDialog2;
    // The code pages names may be read in, a submenu of RecentMenu1; the
    // choice "as the system has it" first.
    QMenu *CodePageMenu1;
    QActionGroup *CodePageChoices1;
    QAction *SystemCodePage1;
    FindBar *FindBar1;
    FindBar *FindBar2;

    template <class Handler> void guarded(Handler handler);
    // The constructor's steps: the window, its grids, its panel, then the
    // connections of every action to its handler.
    void buildWindow();
    void buildGrids();
    void buildPanel();
    void wire();
    void addNumberingMenu();
    void addShortcuts();
    // Button1's context menu of the lists opened last, and Button3's.
    void addButtonMenus();
    void openRecentMenu(const QPoint &globalPos);
    void addCodePageMenu();
    // The code page the next Import reads names in, from the settings.
    void takeCodePage();
    // The status after an Import that read names in another code page than
    // the system's, saying which; empty otherwise.
    QString codePageNote() const;
    // Asks before a save replaces a file that is not the list open; true
    // when there is none there, it is the list open, or the user says so.
    bool mayReplace(const QString &fileName);
    // The window's place and its columns' widths, kept in the settings on
    // closing and restored when the window is made.
    void restorePlace();
    void keepPlace();
    // The grids whose column widths are kept, with their settings' names.
    std::array<std::pair<DbGrid *, QString>, 2> keptColumns() const;
    // Takes the change the last action made to the channel rows into the
    // history of changes to undo; a failure to read them is shown.
    void noteChange();
    // After a number typed in number order that another shown channel has:
    // asks whether the channels from it on move down by one.
    void askToShift();
    // Asks what becomes of the numbers the file had in the records this
    // session gave no number, when there are any; nothing when the user
    // cancels the save.
    std::optional<ops::FileNumbers> askAboutFileNumbers();
    // Asks whether to save when two active channels of one satellite share
    // a number; true when there are none or the user says so.
    bool saveDespiteDuplicates(ops::FileNumbers fileNumbers);
    // Asks whether to open a file that looks like no channel list; true
    // when it looks like one or the user says so.
    bool openDespiteOddities(const QString &fileName);
    void showError(const std::exception_ptr &error);
    void syncWithSession();
    std::optional<QString> runFileDialog(QFileDialog &dialog);
    void deleteRecord(DbGrid *grid);
    void insertRecord(DbGrid *grid);
    void importChosen(const QString &fileName);
    void fitOnScreen();
    // Asks about unsaved numbers before they would be lost (the window
    // closed, another list opened); false when the user keeps them.
    bool mayDropNumbers();
    // After a message about a value typed into `grid`, the focus goes back
    // to the cell it was typed into.
    void refocusAfterMessage(DbGrid *grid);

    ops::Session session_;
    TableModel *model1_;
    TableModel *model2_;
    DialogRunner runDialog_;
    QString lastImported_; // proposed by the save dialog
    // "Файл сохранён: …" in place of the status text, from a save that
    // worked until the next change of a number, a selection or an Import.
    QString savedMessage_;
    bool placed_ = false;
    int lastStartNumber_ = 1; // proposed by the start number's dialog
    // While a question about a change is open, what other handlers do
    // meanwhile is not yet a change of its own: the change and what the
    // answer adds to it are one to undo.
    int changesHeld_ = 0;
    unsigned ansiCodePage_;
};
