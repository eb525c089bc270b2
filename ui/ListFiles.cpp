/*
 * Opens and saves the channel list, writes it as text, takes numbers from an earlier list, and
 * runs the menu of recent lists and code pages. takeCodePage sets the session's code page before a
 * file is read, from the choice kept in the settings or else from the system's. lastImported_
 * holds the list of the last import that worked: the save dialogs start from it, mayReplace lets
 * it be written over without a question, and a newly chosen code page reads it again. Where the
 * user gives up a question or a dialog, the method returns before it reads or writes the file.
 */
#include "ui/ListFiles.h"

#include "chlist/CodePage.h"
#include "operations/NumberingChoices.h"
#include "operations/Operations.h"
#include "operations/PrintList.h"
#include "operations/Settings.h"
#include "platform/System.h"
#include "store/Failure.h"
#include "ui/Busy.h"
#include "ui/DbGrid.h"
#include "ui/Desktop.h"
#include "ui/Guard.h"
#include "ui/Prompts.h"
#include "ui/StatusLabel.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

QString shownPath(const QString &fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

ListFiles::ListFiles(Window window) : w_(std::move(window)), ansiCodePage_(platform::ansiCodePage())
{
    RecentMenu1 = new QMenu(w_.widget);
    RecentMenu1->setObjectName(QStringLiteral("RecentMenu1"));
    addCodePageMenu();
    takeCodePage();
}

void ListFiles::open()
{
    if (!w_.mayDropNumbers())
        return;
    const std::optional<QString> fileName = w_.prompts.listToOpen();
    if (!fileName) {
        ops::cancelImport(w_.session);
        w_.status->clearNote();
        return;
    }
    // Kept before the import, so that the next dialog starts in this folder even if the file
    // cannot be read.
    rememberFolder(*fileName);
    importFile(*fileName);
}

// Runs through the guard by itself, because the recent lists' actions are connected to it
// directly: an error in the import is shown instead of leaving a Qt signal handler. open() has no
// such cover and lets errors out to its caller.
void ListFiles::openFile(const QString &fileName)
{
    w_.guard.run([this, fileName] {
        if (w_.mayDropNumbers())
            importFile(fileName);
    });
}

void ListFiles::importFile(const QString &fileName)
{
    takeCodePage();
    const QString odd = ops::notAChannelList(w_.session, fileName);
    if (!odd.isEmpty() && !w_.prompts.openDespiteOddities(odd))
        return;
    // What was said of the list open before is no longer so, whether the
    // Import works or not.
    w_.status->clearNote();
    {
        BusyFeedback busy(w_.widget, QStringLiteral("Чтение файла каналов…"), {w_.satelliteModel, w_.channelModel});
        ops::importFile(w_.session, fileName, busy.progress());
    }
    w_.status->setNote(codePageNote());
    // Reached only when the import has not thrown, so a failed one leaves the earlier path. The
    // path is made absolute to stay right if the working folder changes.
    lastImported_ = QFileInfo(fileName).absoluteFilePath();
    rememberFolder(fileName);
    try {
        ops::rememberRecentList(lastImported_);
    } catch (const store::Failure &) {
        // The settings cannot be written: the folder's failure is told
        // once (rememberFolder), and the list is open all the same.
    }
}

void ListFiles::save()
{
    // Its result is not used, so it can stop the save only by throwing, and it does so before any
    // question is asked.
    ops::checkExportable(w_.session);
    const ops::DroppedNumbers dropped = ops::findDroppedNumbers(w_.session);
    // Drop stands when no channel has such a number, and then nothing is asked. An empty value
    // after the question means that the user gave up the save.
    std::optional<ops::FileNumbers> fileNumbers = ops::FileNumbers::Drop;
    if (dropped.channels != 0)
        fileNumbers = w_.prompts.fileNumbers(ops::droppedNumbersText(dropped));
    if (!fileNumbers)
        return;
    // Which numbers get into the file depends on the answer above, so duplicates are looked for
    // after it.
    const std::vector<ops::DuplicateNumber> duplicates = ops::findDuplicateNumbers(w_.session, *fileNumbers);
    if (!duplicates.empty() && !w_.prompts.saveDespiteDuplicates(ops::duplicateNumbersText(duplicates)))
        return;
    const std::optional<QString> fileName = w_.prompts.whereToSave(lastImported_);
    if (!fileName || !mayReplace(*fileName))
        return;
    rememberFolder(*fileName);
    // The walk over every row stays out of the channel grid's sight.
    w_.channelGrid->setVisible(false);
    BusyFeedback busy(w_.widget, QStringLiteral("Запись файла каналов…"), {w_.satelliteModel, w_.channelModel});
    ops::exportFile(w_.session, *fileName, busy.progress(), *fileNumbers);
    w_.status->setNote(QStringLiteral("Файл сохранён: %1").arg(shownPath(*fileName)));
}

void ListFiles::saveText()
{
    ops::checkExportable(w_.session);
    // The name offered is the list's own with another ending, in the same folder: my.list.chl
    // gives my.list.txt, as completeBaseName cuts at the last dot. Without a list nothing is
    // offered, since an empty path would give a bare .txt in the working folder.
    const QFileInfo list(lastImported_);
    const std::optional<QString> fileName = w_.prompts.whereToSaveText(
        lastImported_.isEmpty() ? QString() : list.absoluteDir().filePath(list.completeBaseName() + ".txt"));
    if (!fileName || !mayReplace(*fileName))
        return;
    ops::saveSessionText(w_.session, *fileName);
    w_.status->setNote(QStringLiteral("Список сохранён: %1").arg(shownPath(*fileName)));
}

void ListFiles::numbersFromEarlierList()
{
    // The channel table must be there before a file is asked for: the
    // closed-table error, as Numbering gives it, without moving the view.
    if (!w_.session.table2.isOpen())
        w_.session.table2.first();
    const std::optional<QString> fileName = w_.prompts.earlierList();
    if (!fileName)
        return;
    rememberFolder(*fileName);
    takeCodePage();
    ops::EarlierNumbers result;
    {
        BusyFeedback busy(w_.widget, QStringLiteral("Номера из прежнего списка…"),
                          {w_.satelliteModel, w_.channelModel});
        result = ops::numberFromEarlierList(w_.session, *fileName, {}, busy.progress());
    }
    // Guard::run brings the window up to date only after its handler returns; done here, the new
    // numbers are in the grid before the message opens.
    w_.showSession();
    w_.prompts.earlierNumbersTaken(ops::earlierNumbersText(result, *fileName));
}

bool ListFiles::mayReplace(const QString &fileName)
{
    // QFileInfo compares the files meant, not the spelling of their paths, so the open list
    // reached by another path still counts as the same file.
    const QFileInfo target(fileName);
    // The list open is saved in place without a question, as ever; any
    // other file already there is replaced only when the user says so.
    if (!target.exists() || target == QFileInfo(lastImported_))
        return true;
    return w_.prompts.replaceFile(shownPath(fileName), QDir::toNativeSeparators(lastImported_));
}

// open() and importFile both come here for one file. That gives no second message, as a failure is
// returned the first time in a run only.
void ListFiles::rememberFolder(const QString &fileName)
{
    const QString failure = desktop::rememberFolder(fileName);
    if (!failure.isEmpty())
        w_.prompts.notice(failure);
}

void ListFiles::showRecentMenu(const QPoint &globalPos)
{
    // The menu is built anew each time. clear() deletes the actions the menu owns, but the code
    // page submenu belongs to the window and is added again below.
    RecentMenu1->clear();
    const QStringList lists = ops::recentLists();
    for (const QString &fileName : lists)
        QObject::connect(RecentMenu1->addAction(QDir::toNativeSeparators(fileName)), &QAction::triggered, RecentMenu1,
                         [this, fileName] { openFile(fileName); });
    if (lists.isEmpty())
        RecentMenu1->addAction(QStringLiteral("Недавних списков нет"))->setEnabled(false);
    RecentMenu1->addSeparator();
    // The choice kept in the settings is the one checked, read afresh.
    const QString chosen = ops::chosenCodePage();
    // setChecked does not emit triggered, so marking the choice here does not run chooseCodePage.
    // With no choice kept, the system's item matches, as its data is empty too.
    for (QAction *choice : CodePageChoices1->actions())
        choice->setChecked(choice->data().toString() == chosen);
    SystemCodePage1->setText(QStringLiteral("Как в системе (%1)").arg(chlist::defaultCodePageFor(ansiCodePage_)));
    RecentMenu1->addMenu(CodePageMenu1);
    RecentMenu1->popup(globalPos);
}

void ListFiles::addCodePageMenu()
{
    CodePageMenu1 = new QMenu(QStringLiteral("Кодировка имён"), w_.widget);
    CodePageMenu1->setObjectName(QStringLiteral("CodePageMenu1"));
    CodePageChoices1 = new QActionGroup(CodePageMenu1);
    // The group is exclusive, so checking one choice unchecks the one before, in the submenu of
    // the others as well.
    const auto add = [this](QMenu *menu, const QString &text, const QString &name) {
        QAction *choice = menu->addAction(text);
        choice->setCheckable(true);
        choice->setData(name);
        CodePageChoices1->addAction(choice);
        w_.guard.on(choice, &QAction::triggered, [this, name] { chooseCodePage(name); });
        return choice;
    };
    // Its text is set in showRecentMenu, where the system's code page is put into it.
    SystemCodePage1 = add(CodePageMenu1, QString(), QString());
    CodePageMenu1->addSeparator();
    // The code pages of lists with Russian names first, then the usual
    // Western and Central European ones; the rest in a submenu.
    const QStringList usual = {QStringLiteral("windows-1251"), QStringLiteral("KOI8-R"),
                               QStringLiteral("IBM866"),       QStringLiteral("ISO-8859-5"),
                               QStringLiteral("windows-1252"), QStringLiteral("windows-1250")};
    for (const QString &name : usual)
        add(CodePageMenu1, name, name);
    QMenu *others = CodePageMenu1->addMenu(QStringLiteral("Другие"));
    for (const QString &name : chlist::CodePage::names())
        if (!usual.contains(name))
            add(others, name, name);
}

// A choice in the settings wins and turns guessing off: with KOI8-R chosen, names are read in
// KOI8-R whatever the system has. Without a choice the system's default is taken, and guessing is
// on only if the system's code page is a Latin one.
void ListFiles::takeCodePage()
{
    const QString chosen = ops::chosenCodePage();
    w_.session.codePage = chosen.isEmpty() ? chlist::defaultCodePageFor(ansiCodePage_) : chosen;
    w_.session.guessCyrillic = chosen.isEmpty() && chlist::isLatinAnsiCodePage(ansiCodePage_);
}

void ListFiles::setAnsiCodePage(unsigned ansiCodePage)
{
    ansiCodePage_ = ansiCodePage;
    takeCodePage();
}

// Speaks of the import just done, so it is to be called after it. The guess comes first, because
// it names the code page really used; an empty note means the names were read in the system's
// default.
QString ListFiles::codePageNote() const
{
    if (w_.session.cyrillicGuessed)
        return QStringLiteral("%1 — имена похожи на русские и прочитаны в кодировке %2 (другая кодировка — в меню "
                              "кнопки «Открыть chlist»)")
            .arg(w_.session.status, chlist::kDefaultCodePage);
    if (w_.session.codePage != chlist::defaultCodePageFor(ansiCodePage_))
        return QStringLiteral("%1 — имена прочитаны в кодировке %2").arg(w_.session.status, w_.session.codePage);
    return QString();
}

void ListFiles::chooseCodePage(const QString &name)
{
    // Saved before anything is read again: importFile calls takeCodePage, which takes the choice
    // from the settings and would otherwise find the old one.
    ops::saveCodePage(name);
    takeCodePage();
    // The list open is read again in the code page chosen, once its
    // unsaved numbers are saved or given up.
    if (w_.session.keptHeader && !lastImported_.isEmpty() && QFileInfo(lastImported_).isFile()) {
        // If the user keeps the unsaved numbers, the list stays as it was read, while the choice
        // remains saved for the next import.
        if (w_.mayDropNumbers())
            importFile(lastImported_);
        return;
    }
    w_.status->setNote(QStringLiteral("Имена будут прочитаны в кодировке %1").arg(w_.session.codePage));
}
