#pragma once
// The main window: the satellite grid, the channel grid, three buttons and
// the status bar. Each user action has one handler; every handler runs
// through one guard that shows a failure in a message box and then brings
// the window up to date with the session.

#include "operations/Session.h"
#include "ui/DbGrid.h"
#include "ui/TableModel.h"

#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class NumberingMenu;
class QFileDialog;
class QFrame;
class QLabel;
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

    // How long the status bar tells that a save worked, in milliseconds.
    static constexpr int kSavedMessageTime = 5000;
    // The question asked on closing with numbers not yet saved.
    static QString closeQuestion();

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

    template <class Handler> void guarded(Handler handler);
    void addNumberingMenu();
    // Asks whether to save when two active channels of one satellite share
    // a number; true when there are none or the user says so.
    bool saveDespiteDuplicates();
    void showError(const std::exception_ptr &error);
    void syncWithSession();
    std::optional<QString> runFileDialog(QFileDialog &dialog);
    void deleteRecord(DbGrid *grid);
    void insertRecord(DbGrid *grid);
    void importChosen(const QString &fileName);
    void fitOnScreen();
    // Asks about unsaved numbers; false when the window must stay.
    bool mayClose();

    ops::Session session_;
    TableModel *model1_;
    TableModel *model2_;
    DialogRunner runDialog_;
    QString lastImported_; // proposed by the save dialog
    QString savedMessage_; // shown once the save's handler has ended
    bool placed_ = false;
    int lastStartNumber_ = 1; // proposed by the start number's dialog
};
