/*
 * Builds the dialogs the window shows and turns their outcome into typed answers. Message and
 * input boxes are made on the stack for one question and go through run(), which either executes
 * them or hands them to an answer queued by a test. The four file dialogs live as long as the
 * window; fileName() prepares one, passes it to the replaceable runner and then closes leftover
 * popups. The queued answers are shared by all Prompts objects, while the runner belongs to one.
 * Cancelling gives the answer that changes nothing: false, Keep or an empty optional.
 */
#include "ui/Prompts.h"

#include "chlist/Layout.h"
#include "cli/CommandLine.h"
#include "operations/Message.h"
#include "operations/Settings.h"
#include "ui/Help.h"
#include "ui/Title.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <deque>

namespace {

// A function's static rather than a member, because startupError() is static and must find the
// queue with no Prompts object made.
std::deque<Prompts::Answer> &queuedAnswers()
{
    static std::deque<Prompts::Answer> answers;
    return answers;
}

Prompts::Answer &otherAnswers()
{
    static Prompts::Answer otherwise;
    return otherwise;
}

// The dialog is a child of `parent`, which deletes it. A save dialog does not ask about
// overwriting by itself, since replaceFile() puts that question and also names the list open.
QFileDialog *makeFileDialog(QWidget *parent, const char *name, QFileDialog::AcceptMode mode)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QLatin1String(name));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    if (mode == QFileDialog::AcceptSave)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

// The runner used unless setDialogRunner() replaces it. An accepted dialog with nothing selected
// counts as cancelled, which also keeps constFirst() off an empty list.
std::optional<QString> execFileDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// Opens `dialog` in the folder of `proposedName` with its name chosen (a
// save proposes the list open), or, without one or when its folder is
// gone, in the folder last used.
void prepareDialog(QFileDialog &dialog, const QString &proposedName)
{
    // A save proposes the list open where it is, whatever folder another
    // dialog (or another window of the program) used last.
    if (const QFileInfo proposed(proposedName); !proposedName.isEmpty() && proposed.absoluteDir().exists()) {
        // Only the folder has to exist, not the file, so a list not yet written can be proposed
        // too.
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
        return;
    }
    // The fallbacks in order: the saved folder if it still is one, the home folder when the
    // current one holds the working tables, else the folder the dialog already has.
    const QString folder = ops::savedLastFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    else if (const QString tables = cli::dataFolder();
             !tables.isEmpty() && QFileInfo(QDir::currentPath()) == QFileInfo(tables))
        // Started from the menu, the current folder is the program's own
        // folder of working tables: no place to look for channel lists.
        dialog.setDirectory(QDir::homePath());
    // A name gets here only when its folder is gone. The name is still proposed: "list" from a
    // removed folder is offered in the fallback folder.
    if (!proposedName.isEmpty())
        dialog.selectFile(QFileInfo(proposedName).fileName());
}

// A file dialog's name completion list can outlive the dialog: a name typed
// and confirmed with Return while the list shows closes the dialog but not
// the list. Left open, the list would sit over the window and swallow the
// user's next click, so every popup still open is closed.
void closeLeftoverPopups()
{
    // close() returns false when a popup refuses to close; without the break the same popup would
    // come back forever.
    while (QWidget *popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
}

// The dialog's answer: a queued one, else the user's.
int run(QDialog &dialog)
{
    // With no answer queued and none set for the others, this is a plain exec(). Otherwise the
    // dialog's event loop is not started here, and the answer works on the dialog object directly.
    std::deque<Prompts::Answer> &queued = queuedAnswers();
    if (queued.empty() && !otherAnswers())
        return dialog.exec();
    Prompts::Answer answer = otherAnswers();
    if (!queued.empty()) {
        // Taken off the queue before it is called, so an answer that itself leads to another
        // dialog leaves that one the next answer. The answer for the others is copied above, not
        // moved, and so can serve again.
        answer = std::move(queued.front());
        queued.pop_front();
    }
    // An answer that does nothing then reads as a cancel: Rejected is 0, which equals none of the
    // button values the callers compare with.
    dialog.setResult(QDialog::Rejected);
    answer(dialog);
    return dialog.result();
}

// Anything but Yes counts as no, including Escape. `yesByDefault` picks the button Return presses;
// the questions where yes could lose something or open a doubtful file pass false.
bool yesNo(QWidget *parent, QMessageBox::Icon icon, const QString &text, bool yesByDefault)
{
    QMessageBox box(icon, ui::applicationTitle(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    return run(box) == QMessageBox::Yes;
}

} // namespace

// The dialogs are made once and reused, so each call has to set folder and name afresh, which
// prepareDialog() does. Only the earlier list must be an existing file, as numbers are read from
// it.
Prompts::Prompts(QWidget *window) : window_(window), runDialog_(execFileDialog)
{
    OpenDialog1 = makeFileDialog(window, "OpenDialog1", QFileDialog::AcceptOpen);
    SaveDialog1 = makeFileDialog(window, "SaveDialog1", QFileDialog::AcceptSave);
    SaveDialog2 = makeFileDialog(window, "SaveDialog2", QFileDialog::AcceptSave);
    SaveDialog2->setWindowTitle(QStringLiteral("Сохранить список как текст"));
    OpenDialog2 = makeFileDialog(window, "OpenDialog2", QFileDialog::AcceptOpen);
    OpenDialog2->setFileMode(QFileDialog::ExistingFile);
    OpenDialog2->setWindowTitle(QStringLiteral("Прежний список каналов"));
}

// The runner must be callable: an empty one makes the next file dialog throw
// std::bad_function_call.
void Prompts::setDialogRunner(DialogRunner runner)
{
    runDialog_ = std::move(runner);
}

// The popups are closed after a cancel as well as after a choice, before the caller goes on to
// show anything else.
std::optional<QString> Prompts::fileName(QFileDialog &dialog, const QString &proposed)
{
    prepareDialog(dialog, proposed);
    std::optional<QString> fileName = runDialog_(dialog);
    closeLeftoverPopups();
    return fileName;
}

std::optional<QString> Prompts::listToOpen()
{
    return fileName(*OpenDialog1);
}

std::optional<QString> Prompts::whereToSave(const QString &proposed)
{
    return fileName(*SaveDialog1, proposed);
}

std::optional<QString> Prompts::whereToSaveText(const QString &proposed)
{
    return fileName(*SaveDialog2, proposed);
}

std::optional<QString> Prompts::earlierList()
{
    return fileName(*OpenDialog2);
}

void Prompts::answerNext(Answer answer)
{
    queuedAnswers().push_back(std::move(answer));
}

void Prompts::answerOthers(Answer otherwise)
{
    otherAnswers() = std::move(otherwise);
}

void Prompts::clearAnswers()
{
    queuedAnswers().clear();
    otherAnswers() = nullptr;
}

// The text goes through messageText(), which may add a full stop; notice() shows its text as
// given.
void Prompts::error(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ui::applicationTitle(), messageText(message), QMessageBox::Ok, window_);
    run(box);
}

void Prompts::notice(const QString &message)
{
    QMessageBox box(QMessageBox::Warning, ui::applicationTitle(), message, QMessageBox::Ok, window_);
    run(box);
}

// The box has no parent because there is no window yet, but it still goes through run(), so a
// queued answer reaches it too.
void Prompts::startupError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ui::applicationTitle(), messageText(message), QMessageBox::Ok);
    run(box);
}

void Prompts::help(const QString &tableFolder, const QString &settingsFile, const QString &codePage, bool chosen)
{
    QDialog dialog(window_);
    ui::fillHelpWindow(dialog, tableFolder, settingsFile, codePage, chosen);
    run(dialog);
}

bool Prompts::openDespiteOddities(const QString &odd)
{
    return yesNo(window_, QMessageBox::Warning, messageText(odd) + QStringLiteral("\n\nОткрыть всё равно?"), false);
}

bool Prompts::replaceFile(const QString &target, const QString &openList)
{
    // Both names go into one arg() call, which replaces in a single pass. With chained calls, a
    // target named "a%2" would have its "%2" replaced by the name of the open list.
    return yesNo(window_, QMessageBox::Warning,
                 QStringLiteral("Файл %1 уже существует.\n\nОткрыт другой список: %2.\n\nЗаменить файл %1?")
                     .arg(target, openList),
                 false);
}

Prompts::Unsaved Prompts::unsavedNumbers()
{
    QMessageBox box(QMessageBox::Question, ui::applicationTitle(), closeQuestion(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window_);
    box.setDefaultButton(QMessageBox::Yes);
    switch (run(box)) {
    case QMessageBox::Yes:
        return Unsaved::Save;
    case QMessageBox::No:
        return Unsaved::Drop;
    // Cancel, Escape and an unanswered box all end here, so numbers are dropped only after an
    // explicit No.
    default:
        return Unsaved::Keep;
    }
}

std::optional<ops::FileNumbers> Prompts::fileNumbers(const QString &question)
{
    QMessageBox box(window_);
    const FileNumbersButtons buttons = makeFileNumbersQuestion(box, question);
    run(box);
    // Both buttons have the accept role and are no standard buttons, so the one clicked is told by
    // its pointer, not by the result of run(). Cancel matches neither pointer and gives nothing.
    if (box.clickedButton() == buttons.drop)
        return ops::FileNumbers::Drop;
    if (box.clickedButton() == buttons.keep)
        return ops::FileNumbers::Keep;
    return std::nullopt;
}

bool Prompts::saveDespiteDuplicates(const QString &duplicates)
{
    return yesNo(window_, QMessageBox::Warning, duplicates + QStringLiteral("\n\nСохранить всё равно?"), false);
}

bool Prompts::shiftFollowing(const QString &number)
{
    // Yes is the default here, unlike in the warnings: Return after typing a number goes on to
    // shift the others.
    return yesNo(window_, QMessageBox::Question,
                 QStringLiteral("Номер %1 уже есть у другого канала списка.\n\nСдвинуть остальные?").arg(number), true);
}

bool Prompts::deleteRecord()
{
    QMessageBox box(QMessageBox::Question, ui::applicationTitle(), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, window_);
    // Return alone must not delete a record, so Cancel is the default.
    box.setDefaultButton(QMessageBox::Cancel);
    return run(box) == QMessageBox::Ok;
}

std::optional<int> Prompts::startNumber(int proposed)
{
    QInputDialog dialog(window_);
    dialog.setObjectName(QStringLiteral("StartNumberDialog"));
    dialog.setWindowTitle(ui::applicationTitle());
    dialog.setLabelText(
        QStringLiteral("Пронумеровать показанные каналы, начиная с номера (1–%1):").arg(chlist::kMaxChannelNumber));
    dialog.setInputMode(QInputDialog::IntInput);
    // The range is set before the value, so a proposed number outside it is brought to the nearest
    // end: 0 is shown as 1.
    dialog.setIntRange(1, chlist::kMaxChannelNumber);
    dialog.setIntValue(proposed);
    if (run(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.intValue();
}

void Prompts::earlierNumbersTaken(const QString &report)
{
    QMessageBox box(QMessageBox::Information, ui::applicationTitle(), report, QMessageBox::Ok, window_);
    run(box);
}

QString Prompts::closeQuestion()
{
    return QStringLiteral("Сохранить изменения в списке каналов?");
}

QString Prompts::dropNumbersButton()
{
    return QStringLiteral("Снять номера");
}

QString Prompts::keepNumbersButton()
{
    return QStringLiteral("Оставить номера");
}

QString Prompts::messageText(const QString &message)
{
    return ops::messageText(message);
}

// The box owns the buttons, so the returned pointers are good only while `box` lives. Cancel is
// added first because setEscapeButton() below can only name a button the box already has.
Prompts::FileNumbersButtons Prompts::makeFileNumbersQuestion(QMessageBox &box, const QString &question)
{
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(ui::applicationTitle());
    box.setText(question);
    box.setStandardButtons(QMessageBox::Cancel);
    // "Оставить номера" first and by default: Return saves the numbers the
    // window shows. "Снять номера" is one key away: its underlined letter.
    FileNumbersButtons buttons{};
    // The "&" underlines the first letter as the shortcut key. It is added here, so
    // keepNumbersButton() and dropNumbersButton() return the plain captions.
    buttons.keep = box.addButton(QLatin1Char('&') + keepNumbersButton(), QMessageBox::AcceptRole);
    buttons.drop = box.addButton(QLatin1Char('&') + dropNumbersButton(), QMessageBox::AcceptRole);
    box.setDefaultButton(buttons.keep);
    box.setEscapeButton(QMessageBox::Cancel);
    return buttons;
}
