#pragma once
// The main window as the window tests drive it: a window on a working folder
// of the test's own with the sample list in it, the file dialogs answered
// from a list, and the helpers that click, type and read the grids as a
// user would.

#include "Fixtures.h"
#include "ModalAnswers.h"
#include "TableWalk.h"
#include "WindowParts.h"
#include "chlist/ChannelList.h"
#include "cli/CommandLine.h"
#include "operations/Operations.h"
#include "operations/Settings.h"
#include "ui/Busy.h"
#include "ui/FindBar.h"
#include "ui/Geometry.h"
#include "ui/NumberingMenu.h"
#include "ui/Prompts.h"
#include "ui/Title.h"
#include "ui/Unit1.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

using fixtures::answerMessageBox;
using fixtures::ChlistBuilder;
using fixtures::onNextModal;
using fixtures::sampleFile;
using fixtures::WindowParts;
using fixtures::WorkDir;

// The answers the file dialogs give, in order; nothing means Cancel.
struct Dialogs {
    std::vector<std::optional<QString>> answers;
    std::vector<QString> asked; // object names of the dialogs shown

    Prompts::DialogRunner runner()
    {
        return [this](QFileDialog &dialog) {
            asked.push_back(dialog.objectName());
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
    }
};

inline void clickCell(DbGrid *grid, int row, int column, Qt::KeyboardModifiers modifiers = {})
{
    const QRect rect = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, rect.center());
    QCoreApplication::processEvents();
}

// Types into a grid as a user would: the first key opens the in-place
// editor, the rest go to it.
inline void type(DbGrid *grid, const QString &text, Qt::Key end = Qt::Key_Return)
{
    grid->window()->activateWindow(); // a message box may have taken activation away
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid->window()));
    for (const QChar ch : text) {
        QWidget *target = grid->isEditing() ? QApplication::focusWidget() : grid;
        QTest::keyClick(target, ch.toLatin1());
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isEditing() && QApplication::focusWidget() != grid; }));
    }
    QTest::keyClick(QApplication::focusWidget(), end);
    // The editor's commit and the grid's update are queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isEditing(); }));
    QTest::qWait(20);
}

// Empties a cell as a user does: F2 on it, everything selected and
// deleted, Return.
inline void clearCell(DbGrid *grid, int row, int column)
{
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, column));
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isEditing(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isEditing(); }));
    QTest::qWait(20);
}

// The values the grid's rows hold (a number shown from the file, in grey,
// is none of theirs: see shownNumbers).
inline QStringList rows(DbGrid *grid)
{
    QStringList result;
    QAbstractItemModel *model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data(Qt::EditRole).toString();
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prompts::clearAnswers();
        fixtures::writeFile(dir.path("chlist.chl"), sampleFile());
        // Each window starts at its design place and size, with no code page
        // chosen, whatever an earlier test's window kept.
        QSettings kept(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
                       QStringLiteral("velmora-numerate"));
        kept.remove(QStringLiteral("window"));
        kept.remove(QStringLiteral("codePage"));
        form = std::make_unique<TForm1>();
        parts.emplace(*form);
        form->setDialogRunner(dialogs.runner());
        tester1 = std::make_unique<QAbstractItemModelTester>(parts->DBGrid1->model());
        tester2 = std::make_unique<QAbstractItemModelTester>(parts->DBGrid2->model());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        tester1.reset();
        tester2.reset();
        parts.reset();
        form.reset();
        Prompts::clearAnswers();
    }
    QString status() const { return parts->StatusPanel->text(); }
    void importSample()
    {
        dialogs.answers.push_back(dir.path("chlist.chl"));
        QTest::mouseClick(parts->Button1, Qt::LeftButton);
    }
    // "Сохранить chlist" with the save dialog answered `name` (nothing:
    // cancelled). Every record of the sample has a number in the file, so a
    // save that leaves one unnumbered (the inactive "Off", at least) first
    // asks about them; the question is answered `numbers`, by default
    // "Снять номера", which saves them as they were always saved.
    // A file of that name already there, other than the list open, is
    // replaced: the question about it is answered Да.
    std::shared_ptr<fixtures::Shown> save(const std::optional<QString> &name,
                                          const QString &numbers = Prompts::dropNumbersButton(),
                                          std::function<void()> then = {})
    {
        if (!then && name && QFileInfo::exists(*name) && QFileInfo(*name) != QFileInfo(dir.path("chlist.chl")))
            then = [] { fixtures::answerMessageBox(QMessageBox::Yes); };
        auto asked = fixtures::answerMessageBox(numbers, std::move(then));
        dialogs.answers.push_back(name);
        QTest::mouseClick(parts->Button3, Qt::LeftButton);
        EXPECT_TRUE(asked->text.contains(QStringLiteral("в файле номер был"))) << asked->text.toStdString();
        return asked;
    }

    WorkDir dir;
    Dialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::optional<WindowParts> parts; // found by object name
    std::unique_ptr<QAbstractItemModelTester> tester1, tester2;
};

inline void drop(QWidget *target, const QList<QUrl> &urls, bool *accepted)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    *accepted = enter.isAccepted();
    if (!*accepted)
        return;
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropEvent);
}

// Every channel row, whatever the view: "ID ChNo ChName", by ID.
inline QStringList allChannels(ops::Session &s)
{
    std::vector<store::Table::RowImage> images = s.table2.images();
    std::sort(images.begin(), images.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    QStringList rows;
    const store::TableDef &def = s.table2.def();
    for (const auto &image : images)
        rows << QStringLiteral("%1 %2 %3")
                    .arg(image.id)
                    .arg(store::textOf(image.values[std::size_t(def.fieldIndex(QStringLiteral("ChNo")))],
                                       store::FieldKind::Number),
                         image.values[std::size_t(def.fieldIndex(QStringLiteral("ChName")))].toString());
    return rows;
}

// Shortcuts reach the active window only: a message box may have taken
// activation away.
inline void pressKeys(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    target->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

// Types text of any letters into a field: QTest::keyClicks knows Latin keys
// alone.
inline void typeLetters(QWidget *field, const QString &text)
{
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline void clickTitle(DbGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCoreApplication::processEvents();
}

// Hotbird (300): Zeta 7, alpha 8, бета 10, and Off 9 inactive; Астра (256):
// One 5, Kanal 6. Every record has a number of its own in the file.
inline QByteArray numberedList()
{
    return ChlistBuilder()
        .satellite(0, 300, "Hotbird")
        .satellite(1, 256, "\xC0\xF1\xF2\xF0\xE0")
        .channel(300, true, "Zeta", 7)
        .channel(300, true, "alpha", 8)
        .channel(256, true, "One", 5)
        .channel(300, false, "Off", 9)
        .channel(300, true, "\xE1\xE5\xF2\xE0", 10)
        .channel(256, true, "Kanal", 6)
        .bytes();
}

// The channel grid's first column as the user sees it: "text" for a number
// the row holds, "(text)" for one it only shows from the file, in grey.
inline QStringList shownNumbers(DbGrid *grid)
{
    QStringList shown;
    const QColor grey = QGuiApplication::palette().color(QPalette::PlaceholderText);
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        const QModelIndex cell = grid->model()->index(r, 0);
        const QString text = cell.data().toString();
        const bool fromFile = cell.data(Qt::ForegroundRole).value<QColor>() == grey;
        EXPECT_EQ(fromFile, !cell.data(Qt::ToolTipRole).toString().isEmpty()) << "a number from the file says so";
        if (fromFile) {
            EXPECT_EQ(cell.data(Qt::EditRole).toString(), QString()) << "editing starts from the row's own value";
        }
        shown << (fromFile ? QStringLiteral("(%1)").arg(text) : text);
    }
    return shown;
}
