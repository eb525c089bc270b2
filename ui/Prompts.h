#pragma once
// Every question, message and input box the window shows, and its file
// dialogs: the one place that builds and prepares them. Each question is a function
// that returns a typed answer.
//
// Tests answer in place of the user through one hook: answers queued with
// answerNext() before the action act on the dialogs in turn, as a user
// would (a button clicked, a value typed), instead of the dialog's own
// event loop; file dialogs are answered by the dialog runner.

#include "operations/Operations.h"

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QFileDialog;
class QMessageBox;
class QPushButton;
class QWidget;

class Prompts {
public:
    explicit Prompts(QWidget *window);

    // Runs a file dialog and returns the chosen name, or nothing when the
    // user cancels. Tests replace it to answer the dialogs.
    using DialogRunner = std::function<std::optional<QString>(QFileDialog &)>;
    void setDialogRunner(DialogRunner runner);

    // The file dialogs; nothing when cancelled. Each opens in the folder
    // last used, or where `proposed` is with its name chosen.
    std::optional<QString> listToOpen();
    std::optional<QString> whereToSave(const QString &proposed);
    std::optional<QString> whereToSaveText(const QString &proposed);
    std::optional<QString> earlierList();

    // The test hook: `answer` acts on the next dialog shown, in place of
    // its event loop; the dialog's result (and clicked button) are then
    // read as after the user's answer. Answers are used in the order
    // queued. `otherwise`, when set, answers any dialog none is queued for.
    using Answer = std::function<void(QDialog &)>;
    static void answerNext(Answer answer);
    static void answerOthers(Answer otherwise);
    static void clearAnswers();

    // A failure, and what an operation set aside on the way.
    void error(const QString &message);
    void notice(const QString &message);
    // A message before the window exists (the program's start).
    static void startupError(const QString &message);
    // The help window, until it is closed.
    void help(const QString &tableFolder, const QString &settingsFile, const QString &codePage, bool chosen);

    // The file looks like no channel list (`odd` says why): open it anyway?
    bool openDespiteOddities(const QString &odd);
    // Saving onto `target`, another file than the list open: replace it?
    bool replaceFile(const QString &target, const QString &openList);
    // Numbers not saved, on closing or opening another list.
    enum class Unsaved { Save, Drop, Keep };
    Unsaved unsavedNumbers();
    // Numbers the file had that this session gave no channel: what becomes
    // of them; nothing when the save is cancelled.
    std::optional<ops::FileNumbers> fileNumbers(const QString &question);
    // Two active channels of a satellite share a number: save anyway?
    bool saveDespiteDuplicates(const QString &duplicates);
    // A number typed that another shown channel has: move the channels
    // from it on down by one?
    bool shiftFollowing(const QString &number);
    bool deleteRecord();
    // The start number for "Пронумеровать с номера…".
    std::optional<int> startNumber(int proposed);
    // What taking numbers from an earlier list did.
    void earlierNumbersTaken(const QString &report);

    // The texts tests and the end-to-end flows look for.
    static QString closeQuestion();
    static QString dropNumbersButton();
    static QString keepNumbersButton();
    // A message as shown: "." appended unless it is empty or ends in a
    // character that sorts at or before ".".
    static QString messageText(const QString &message);
    // Makes `box` the question about the file's numbers; tells its two
    // buttons besides Отмена.
    struct FileNumbersButtons {
        QPushButton *drop, *keep;
    };
    static FileNumbersButtons makeFileNumbersQuestion(QMessageBox &box, const QString &question);

private:
    std::optional<QString> fileName(QFileDialog &dialog, const QString &proposed = QString());

    QWidget *window_;
    // The window's file dialogs, children of the window under these object
    // names: the channel list to open, where to save it, where to save the
    // list as text, and the earlier list to take numbers from.
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;
    QFileDialog *SaveDialog2;
    QFileDialog *OpenDialog2;
    DialogRunner runDialog_;
};
