// The main window driven as a user would: clicks on buttons and grid
// cells, keys, dialogs answered by the test, the exported file compared.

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
#include "ui/NumberingMenu.h"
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

namespace {

// The answers the file dialogs give, in order; nothing means Cancel.
struct Dialogs {
    std::vector<std::optional<QString>> answers;
    std::vector<QString> asked; // object names of the dialogs shown

    TForm1::DialogRunner runner()
    {
        return [this](QFileDialog &dialog) {
            asked.push_back(dialog.objectName());
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
    }
};

void clickCell(DbGrid *grid, int row, int column, Qt::KeyboardModifiers modifiers = {})
{
    const QRect rect = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, rect.center());
    QCoreApplication::processEvents();
}

// Types into a grid as a user would: the first key opens the in-place
// editor, the rest go to it.
void type(DbGrid *grid, const QString &text, Qt::Key end = Qt::Key_Return)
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

// The values the grid's rows hold (a number shown from the file, in grey,
// is none of theirs: see shownNumbers).
QStringList rows(DbGrid *grid)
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
                                          const QString &numbers = TForm1::dropNumbersButton(),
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

} // namespace

TEST_F(Window, DesignAtStart)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora numerate util"));
    EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));
    EXPECT_EQ(parts->Button1->text(), QStringLiteral("Открыть chlist"));
    EXPECT_EQ(parts->Button2->text(), QStringLiteral("Пронумеровать"));
    EXPECT_EQ(parts->Button3->text(), QStringLiteral("Сохранить chlist"));
    EXPECT_EQ(parts->Button3->geometry(), QRect(240, 8, 113, 25));
    EXPECT_TRUE(parts->DBGrid1->isVisible());
    EXPECT_FALSE(parts->DBGrid2->isVisible());
    EXPECT_EQ(parts->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Спутник"));
    EXPECT_EQ(parts->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Позиция"));
    EXPECT_EQ(parts->DBGrid2->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("№ канала"));
    EXPECT_EQ(parts->DBGrid2->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Название канала"));
    EXPECT_EQ(rows(parts->DBGrid1), QStringList{"|"}) << "one blank row while the table is closed";
    EXPECT_FALSE(form->session().table1.isOpen());
    EXPECT_FALSE(form->session().table2.isOpen());
    EXPECT_TRUE(parts->OpenDialog1->testOption(QFileDialog::ReadOnly) == false);
    EXPECT_EQ(parts->OpenDialog1->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(parts->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));

    // Every rectangle where the design puts it.
    parts->DBGrid2->show();
    EXPECT_EQ(form->size(), QSize(366, 446));
    EXPECT_EQ(parts->DBGrid1->geometry(), QRect(0, 0, 366, 137));
    EXPECT_EQ(parts->DBGrid2->geometry(), QRect(0, 144, 366, 241));
    EXPECT_EQ(parts->Panel1->geometry(), QRect(0, 446 - 62, 366, 62));
    EXPECT_EQ(parts->Button1->geometry(), QRect(16, 8, 97, 25));
    EXPECT_EQ(parts->Button2->geometry(), QRect(128, 8, 97, 25));
    EXPECT_EQ(parts->StatusBar1->geometry().height(), 19);
    EXPECT_EQ(parts->StatusBar1->geometry().bottom(), 62 - 2);
}

// Enlarged, the grids grow into the space (the satellite grid in height,
// the channel grid in width and height) and the panel stays at the bottom;
// made small, every control stays whole down to the minimum size.
TEST_F(Window, GridsGrowWithTheWindowAndNothingOverlapsAtTheMinimum)
{
    parts->DBGrid2->show();
    const QSize minimum = form->minimumSize();
    struct Case {
        const char *name;
        QSize asked, got;
    };
    const Case cases[] = {
        {"design", {366, 446}, {366, 446}}, {"wider", {700, 446}, {700, 446}},
        {"taller", {366, 760}, {366, 760}}, {"whole 1366x768 screen", {1366, 740}, {1366, 740}},
        {"the minimum", minimum, minimum},  {"200x200", {200, 200}, minimum},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form->resize(c.asked);
        QCoreApplication::processEvents();
        ASSERT_EQ(form->size(), c.got);
        const QSize extra = c.got - QSize(366, 446);
        const QRect g1 = parts->DBGrid1->geometry(), g2 = parts->DBGrid2->geometry(), panel = parts->Panel1->geometry();
        EXPECT_EQ(g1.topLeft(), QPoint(0, 0));
        EXPECT_EQ(g1.width(), c.got.width());
        EXPECT_EQ(g2.left(), 0);
        EXPECT_EQ(g2.width(), c.got.width());
        EXPECT_EQ(panel, QRect(0, c.got.height() - 62, c.got.width(), 62));
        EXPECT_EQ(g2.top() - g1.bottom(), 144 - 136) << "the design's gap between the grids";
        EXPECT_EQ(g2.bottom(), panel.top()) << "the channel grid reaches the panel, as designed";
        if (extra.height() >= 0) {
            EXPECT_GE(g1.height(), 137);
            EXPECT_GE(g2.height(), 241);
            // Both grids take a share of the new height.
            EXPECT_EQ(g1.height() > 137, extra.height() > 10);
            EXPECT_EQ(g2.height() > 241, extra.height() > 10);
        }
        // Every control whole and inside the window.
        for (QWidget *w :
             std::initializer_list<QWidget *>{parts->Button1, parts->Button2, parts->Button3, parts->StatusBar1})
            EXPECT_TRUE(form->rect().contains(QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size())))
                << w->objectName().toStdString();
        // Each grid shows its titles and at least two whole rows.
        for (DbGrid *grid : {parts->DBGrid1, parts->DBGrid2}) {
            EXPECT_GE(grid->viewport()->height(), 2 * grid->verticalHeader()->defaultSectionSize())
                << grid->objectName().toStdString();
            EXPECT_TRUE(grid->horizontalHeader()->isVisible());
        }
    }
    if (qEnvironmentVariableIsSet("WINDOW_SHOTS")) {
        for (const QSize size : {QSize(366, 446), minimum, QSize(900, 700)}) {
            form->resize(size);
            QCoreApplication::processEvents();
            form->grab().save(qEnvironmentVariable("WINDOW_SHOTS")
                              + QStringLiteral("/size-%1x%2.png").arg(size.width()).arg(size.height()));
        }
    }
}

// Placed on a 1366x768 screen at scale factors 1, 1.5 and 2 (a screen of
// 1366x768, 911x512 and 683x384 logical pixels), with a window manager's
// frame and without one, the window and its frame lie wholly on the
// screen; where the design fits it is kept.
TEST(WindowPlacement, FitsA1366x768ScreenAtEveryScaleFactor)
{
    const QRect design(QPoint(192, 114), TForm1::designSize());
    const struct {
        double scale;
        QMargins frame;
    } cases[] = {{1, {}}, {1, {1, 23, 1, 1}}, {1.5, {}}, {1.5, {1, 23, 1, 1}}, {2, {}}, {2, {4, 30, 4, 4}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", frame top " << c.frame.top());
        const QRect screen(0, 0, int(std::ceil(1366 / c.scale)), int(std::ceil(768 / c.scale)));
        const QRect placed = TForm1::fittedOnScreen(design, screen, c.frame);
        EXPECT_TRUE(screen.contains(placed.marginsAdded(c.frame)))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_GE(placed.width(), TForm1::minimumClientSize().width());
        EXPECT_GE(placed.height(), TForm1::minimumClientSize().height());
        if (screen.contains(design.marginsAdded(c.frame))) {
            EXPECT_EQ(placed, design) << "the design's place where it fits";
        } else if (screen.height() - c.frame.top() - c.frame.bottom() >= design.height()) {
            EXPECT_EQ(placed.size(), design.size()) << "moved, not shrunk, where the design's size fits";
        }
    }
    EXPECT_EQ(TForm1::fittedOnScreen(design, QRect(0, 0, 1366, 768), {}), design);
}

TEST_F(Window, WholeJobWithTheMouse)
{
    importSample();
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
    EXPECT_EQ(rows(parts->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"}));
    form->grab().save(dir.path("after-import.png"));

    clickCell(parts->DBGrid1, 0, 1); // Hotbird, in the "Позиция" column
    EXPECT_EQ(status(), QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)"));
    EXPECT_TRUE(parts->DBGrid2->isVisible());
    EXPECT_EQ(rows(parts->DBGrid2), (QStringList{"|alpha", "|Zeta", "|бета"}));

    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("Теперь нужно сохраните фыйл каналов (chlist.chl)"));
    EXPECT_EQ(rows(parts->DBGrid2), (QStringList{"1|alpha", "2|Zeta", "3|бета"}));
    form->grab().save(dir.path("after-numbering.png"));
    if (qEnvironmentVariableIsSet("WINDOW_SHOTS")) {
        form->grab().save(qEnvironmentVariable("WINDOW_SHOTS") + QStringLiteral("/after-numbering.png"));
        QPixmap(QPixmap(dir.path("after-import.png")))
            .save(qEnvironmentVariable("WINDOW_SHOTS") + QStringLiteral("/after-import.png"));
    }

    clickCell(parts->DBGrid1, 1, 0); // Астра
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    EXPECT_EQ(rows(parts->DBGrid2), QStringList{"1|One"});

    save(dir.path("out.chl"));
    EXPECT_EQ(dialogs.asked, (std::vector<QString>{"OpenDialog1", "SaveDialog1"}));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")),
                                   fixtures::withNumbers(sampleFile(), {2, 1, 1, 0, 3})),
              "");
    EXPECT_TRUE(parts->DBGrid2->isVisible());
    EXPECT_EQ(status(), QStringLiteral("Файл сохранён: ") + QDir::toNativeSeparators(dir.path("out.chl")));
}

TEST_F(Window, CancelledDialogs)
{
    dialogs.answers.push_back(std::nullopt);
    QTest::mouseClick(parts->Button1, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
    EXPECT_FALSE(form->session().table1.isOpen());

    importSample();
    clickCell(parts->DBGrid1, 0, 0);
    save(std::nullopt);
    EXPECT_TRUE(parts->DBGrid2->isVisible());
    EXPECT_EQ(form->session().table2.filter(), QStringLiteral("SatNo=300 and Stat=1"));
}

TEST_F(Window, OnlyAMouseClickOnADataCellSelectsASatellite)
{
    importSample();
    const QString chosen = QStringLiteral("Выберите спутник");
    DbGrid *grid = parts->DBGrid1;

    // The title row and the indicator column are not data cells.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->columnViewportPosition(0) + 10, 5));
    QTest::mouseClick(grid->verticalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(5, grid->rowViewportPosition(1) + 5));
    EXPECT_EQ(status(), chosen);
    EXPECT_FALSE(parts->DBGrid2->isVisible());

    // Moving with the keyboard selects nothing.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(status(), chosen);
    EXPECT_FALSE(parts->DBGrid2->isVisible());

    // A right click selects nothing either.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
    EXPECT_EQ(status(), chosen);

    // A left click on a data cell that is not current does.
    clickCell(grid, 1, 1);
    EXPECT_EQ(status(), QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)"));
    EXPECT_EQ(form->session().table2.filter(), QStringLiteral("SatNo=256 and Stat=1"));

    // A click on the current cell opens the editor and selects nothing.
    form->session().status = QStringLiteral("marker");
    clickCell(grid, 1, 1);
    EXPECT_EQ(form->session().status, QStringLiteral("marker"));
    grid->discardEdit();

    // Pressed on one cell and released on another, the button selects the
    // satellite it came up over, whether the press was on the current cell
    // or not.
    const struct {
        int pressRow, pressColumn, releaseRow;
        const char *filter;
    } drags[] = {{1, 1, 0, "SatNo=300 and Stat=1"}, // pressed on the current cell
                 {0, 0, 1, "SatNo=256 and Stat=1"}};
    for (const auto &drag : drags) {
        form->session().status = QStringLiteral("marker");
        const QPoint from = grid->visualRect(grid->model()->index(drag.pressRow, drag.pressColumn)).center();
        const QPoint to = grid->visualRect(grid->model()->index(drag.releaseRow, 1)).center();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, grid->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
        EXPECT_EQ(form->session().status,
                  QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)"));
        EXPECT_EQ(form->session().table2.filter(), QString::fromLatin1(drag.filter));
        EXPECT_FALSE(grid->isEditing());
    }
}

// A satellite row without a "Позиция" (the blank row before any Import)
// gives a filter text the parser refuses: the channel grid is shown, the
// error is shown as every table error is, nothing else changes.
TEST_F(Window, BlankSatelliteRowBeforeImportShowsTheChannelGridAndTheError)
{
    auto shown = answerMessageBox(QMessageBox::Ok);
    clickCell(parts->DBGrid1, 0, 1);
    EXPECT_EQ(shown->text, QStringLiteral("Table2: Field 'and' not found."));
    EXPECT_EQ(shown->icon, QMessageBox::Critical);
    EXPECT_TRUE(parts->DBGrid2->isVisible());
    EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));
}

// A "Позиция" the user cleared: clicking that satellite after another one
// shows the error; the channel grid keeps the other satellite's channels,
// which is what Numbering then numbers, as the error box has told.
TEST_F(Window, ClearedSatelliteNumberShowsTheErrorAndKeepsTheView)
{
    importSample();
    DbGrid *grid = parts->DBGrid1;
    clickCell(grid, 0, 1); // Hotbird
    clickCell(grid, 1, 1); // Астра, made current
    clickCell(grid, 0, 1); // Hotbird again
    ASSERT_EQ(rows(parts->DBGrid2), (QStringList{"|alpha", "|Zeta", "|бета"}));
    // Clear Астра's "Позиция" as a user does: F2 on the cell, erase, Return.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isEditing(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isEditing(); }));
    QTest::qWait(20);
    ASSERT_EQ(rows(grid), (QStringList{"Hotbird|300", "Астра|"}));

    clickCell(grid, 0, 0); // Hotbird: selected as before
    const QString selected = status();
    auto shown = answerMessageBox(QMessageBox::Ok);
    clickCell(grid, 1, 0); // Астра, without a number
    EXPECT_EQ(shown->text, QStringLiteral("Table2: Field 'and' not found."));
    EXPECT_TRUE(parts->DBGrid2->isVisible());
    EXPECT_EQ(rows(parts->DBGrid2), (QStringList{"|alpha", "|Zeta", "|бета"}));
    EXPECT_EQ(form->session().table2.filter(), QStringLiteral("SatNo=300 and Stat=1"));
    EXPECT_EQ(status(), selected);

    // Return on that row says the same.
    shown = answerMessageBox(QMessageBox::Ok);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(shown->text, QStringLiteral("Table2: Field 'and' not found."));
}

TEST_F(Window, ErrorsShowInAMessageBoxWithTheApplicationTitle)
{
    auto shown = answerMessageBox(QMessageBox::Ok);
    QTest::mouseClick(parts->Button2, Qt::LeftButton); // Numbering before any Import
    EXPECT_EQ(shown->title, ui::applicationTitle());
    EXPECT_EQ(shown->text, QStringLiteral("Table2: Cannot perform this operation on a closed dataset."));
    EXPECT_EQ(shown->icon, QMessageBox::Critical);
    EXPECT_TRUE(form->isVisible());

    shown = answerMessageBox(QMessageBox::Ok);
    QTest::mouseClick(parts->Button3, Qt::LeftButton); // Export before any Import
    EXPECT_TRUE(shown->text.startsWith(QStringLiteral("Сначала откройте файл каналов"))) << shown->text.toStdString();
    EXPECT_EQ(dialogs.asked.size(), 0u) << "no save dialog when there is nothing to save";

    shown = answerMessageBox(QMessageBox::Ok);
    dialogs.answers.push_back(dir.path("missing.chl"));
    QTest::mouseClick(parts->Button1, Qt::LeftButton);
    EXPECT_TRUE(shown->text.contains(QDir::toNativeSeparators(dir.path("missing.chl"))));
    EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));
}

// A working table file that is not a database is set aside by Import,
// which then goes ahead; the window says what it put aside and where.
TEST_F(Window, DamagedTableFileSetAsideIsTold)
{
    fixtures::writeFile(dir.path("CHBASE.DB"), QByteArray(4096, 'x'));
    auto shown = answerMessageBox(QMessageBox::Ok);
    importSample();
    EXPECT_EQ(shown->icon, QMessageBox::Warning);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("CHBASE.DB"))) << shown->text.toStdString();
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
    EXPECT_EQ(rows(parts->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"}));
    EXPECT_TRUE(form->session().notice.isEmpty()) << "told once";
    QStringList aside = QDir(dir.path("")).entryList({"CHBASE.DB?*"}, QDir::Files);
    aside.removeAll(QStringLiteral("CHBASE.DB-wal")); // the new table's own log
    aside.removeAll(QStringLiteral("CHBASE.DB-shm"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fixtures::readFile(dir.path(aside.constFirst())), QByteArray(4096, 'x')) << "nothing deleted";
}

// A file that looks like no channel list at all is asked about before
// anything is replaced: Нет (the default) keeps the tables, Да imports it.
TEST_F(Window, OddFileIsAskedAboutBeforeItIsOpened)
{
    importSample();
    fixtures::writeFile(dir.path("notes.txt"), "hello\n");
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(int(answer));
        auto shown = answerMessageBox(answer);
        dialogs.answers.push_back(dir.path("notes.txt"));
        QTest::mouseClick(parts->Button1, Qt::LeftButton);
        EXPECT_EQ(shown->icon, QMessageBox::Warning);
        EXPECT_EQ(shown->title, ui::applicationTitle());
        EXPECT_TRUE(shown->text.startsWith(
            QStringLiteral("Файл %1 не похож на файл каналов").arg(QDir::toNativeSeparators(dir.path("notes.txt")))))
            << shown->text.toStdString();
        EXPECT_TRUE(shown->text.contains(QStringLiteral("нет ни одного спутника"))) << shown->text.toStdString();
        EXPECT_TRUE(shown->text.endsWith(QStringLiteral("\n\nОткрыть всё равно?"))) << shown->text.toStdString();
        const QStringList expected =
            answer == QMessageBox::No ? QStringList{"Hotbird|300", "Астра|256"} : QStringList{"|"};
        EXPECT_EQ(rows(parts->DBGrid1), expected);
        EXPECT_EQ(form->session().keptHeader->left(4),
                  answer == QMessageBox::No ? sampleFile().left(4) : QByteArray("hell"));
    }

    // A channel list that looks right is imported without a word.
    fixtures::ModalWatch watch;
    importSample();
    watch.stop();
    EXPECT_FALSE(watch.came());
    EXPECT_EQ(rows(parts->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"}));
}

TEST_F(Window, LockedTableFileIsAnErrorNotACrash)
{
    importSample();
    clickCell(parts->DBGrid1, 1, 1); // Астра
    fixtures::ShellLock holder(dir.path("CHBASE.DB"));

    // Reading goes on beside another program's write lock; writing waits
    // for it, then fails with the reason.
    auto shown = answerMessageBox(QMessageBox::Ok);
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("locked"))) << shown->text.toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(rows(parts->DBGrid2), QStringList{"|One"});

    holder.release();
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    EXPECT_EQ(rows(parts->DBGrid2), QStringList{"1|One"});
}

TEST(WindowText, TitleAndMessageRules)
{
    EXPECT_EQ(ui::titleFromExecutable(QStringLiteral("Project1.exe")), QStringLiteral("Project1"));
    EXPECT_EQ(ui::titleFromExecutable(QStringLiteral("NUMERATE.Main.exe")), QStringLiteral("Numerate"));
    EXPECT_EQ(ui::titleFromExecutable(QStringLiteral("velmora-numerate")), QStringLiteral("velmora-numerate"));
    EXPECT_EQ(TForm1::messageText(QStringLiteral("Field 'x' not found")), QStringLiteral("Field 'x' not found."));
    EXPECT_EQ(TForm1::messageText(QStringLiteral("Done.")), QStringLiteral("Done."));
    EXPECT_EQ(TForm1::messageText(QStringLiteral("Why (a)")), QStringLiteral("Why (a)")); // ')' sorts before '.'
    EXPECT_EQ(TForm1::messageText(QStringLiteral("size 5")), QStringLiteral("size 5."));  // '5' sorts after '.'
    EXPECT_EQ(TForm1::messageText(QStringLiteral("Не сохранён")), QStringLiteral("Не сохранён."));
    EXPECT_EQ(TForm1::messageText(QString()), QString());
}

TEST_F(Window, TypedChannelNumberReachesTheFile)
{
    importSample();
    clickCell(parts->DBGrid1, 0, 0);
    DbGrid *grid = parts->DBGrid2;
    clickCell(grid, 1, 0); // Zeta's number cell
    type(grid, QStringLiteral("42"));
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "42|Zeta", "|бета"}));

    // Anything but a whole number from 1 to 65534 is refused with a
    // message, and the cell keeps its old value.
    for (const char *bad : {"70000", "12.5", "0", "-3", "1e9"}) {
        SCOPED_TRACE(bad);
        auto shown = answerMessageBox(QMessageBox::Ok);
        clickCell(grid, 0, 1);
        clickCell(grid, 1, 0);
        type(grid, QString::fromLatin1(bad));
        EXPECT_EQ(shown->text, QStringLiteral("Значение %1 не подходит для поля «№ канала»: допустимы целые числа от 1 "
                                              "до 65534.")
                                   .arg(QString::fromLatin1(bad)));
        EXPECT_EQ(rows(grid), (QStringList{"|alpha", "42|Zeta", "|бета"}));
    }

    // Esc abandons what was typed.
    clickCell(grid, 0, 0);
    type(grid, QStringLiteral("7"), Qt::Key_Escape);
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "42|Zeta", "|бета"}));

    save(dir.path("out.chl"));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(sampleFile(), {42})),
              "");
}

TEST_F(Window, CtrlDelDeletesAfterConfirmationAndInsAddsARow)
{
    importSample();
    clickCell(parts->DBGrid1, 0, 0);
    DbGrid *grid = parts->DBGrid2;
    clickCell(grid, 1, 1); // Zeta
    grid->setFocus();

    auto shown = answerMessageBox(QMessageBox::Cancel);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(shown->text, QStringLiteral("Delete record?"));
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "|Zeta", "|бета"}));

    answerMessageBox(QMessageBox::Ok);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "|бета"}));

    // Ins shows an empty row above the current one; left untouched, it goes
    // away whichever way the user leaves it, and nothing is stored.
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"Esc", [&] { QTest::keyClick(grid, Qt::Key_Escape); }},
        {"another row", [&] { QTest::keyClick(grid, grid->currentIndex().row() == 0 ? Qt::Key_Down : Qt::Key_Up); }},
        {"a button", [&] { QTest::mouseClick(parts->Button2, Qt::LeftButton); }},
        {"the other grid",
         [&] {
             clickCell(parts->DBGrid1, 1, 0);
             clickCell(parts->DBGrid1, 0, 0);
         }},
    };
    for (const auto &[way, leave] : ways) {
        SCOPED_TRACE(way);
        grid->setFocus();
        const QStringList before = rows(grid);
        const int current = grid->currentIndex().row();
        QTest::keyClick(grid, Qt::Key_Insert);
        QStringList pending = before;
        pending.insert(current, QStringLiteral("|"));
        EXPECT_EQ(rows(grid), pending);
        EXPECT_EQ(grid->currentIndex().row(), current);
        leave();
        QCoreApplication::processEvents();
        EXPECT_EQ(rows(grid).size(), 2);
        EXPECT_FALSE(rows(grid).contains(QStringLiteral("|")));
    }
    EXPECT_EQ(rows(grid), (QStringList{"1|alpha", "2|бета"})) << "numbered while the empty row was there";

    // Typed into and left, the row is stored as typed: nothing pre-filled,
    // so it is not one of this satellite's channels.
    grid->setFocus();
    const int current = grid->currentIndex().row();
    QTest::keyClick(grid, Qt::Key_Insert);
    grid->setCurrentIndex(grid->model()->index(current, 1)); // the name column, same row
    type(grid, QStringLiteral("Hand"), Qt::Key_Tab);
    QTest::keyClick(grid, current == 0 ? Qt::Key_Down : Qt::Key_Up);
    QTest::qWait(20);
    EXPECT_EQ(rows(grid), (QStringList{"1|alpha", "2|бета"}));
    form->session().table2.setFiltered(false);
    store::Table &t = form->session().table2;
    QStringList all;
    for (fixtures::Walk w(t); !w.atEnd(); w.next())
        all << t.asText(QStringLiteral("ChName"));
    EXPECT_TRUE(all.contains(QStringLiteral("Hand")));
    clickCell(parts->DBGrid1, 1, 0);
    clickCell(parts->DBGrid1, 0, 0);

    // The deleted row and the typed row are left out of the file; no number
    // was taken from the real channels.
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    save(dir.path("out.chl"));
    const QByteArray input = sampleFile();
    // Zeta (the first record) is gone.
    const QByteArray kept =
        input.left(qsizetype(chlist::kHeaderSize)) + input.mid(qsizetype(chlist::kHeaderSize + chlist::kRecordSize));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(kept, {1, 0, 0, 2})),
              ""); // alpha, One, Off, бета
}

// The window and the command line give the same file for the same job.
TEST_F(Window, CommandLineSavesWhatTheWindowSaves)
{
    importSample();
    clickCell(parts->DBGrid1, 0, 1); // Hotbird
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    clickCell(parts->DBGrid1, 1, 0); // Астра
    EXPECT_EQ(form->session().table2.filter(), QStringLiteral("SatNo=256 and Stat=1"));
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    save(dir.path("window.chl"));
    const QByteArray byWindow = fixtures::readFile(dir.path("window.chl"));
    ASSERT_EQ(byWindow.size(), qsizetype(chlist::kHeaderSize + 5 * chlist::kRecordSize));

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The window holds its working folder, so the command line works with
    // tables in a folder of its own.
    const fixtures::WorkDir commandFolder;
    // Every satellite when none is listed: the same clicks on each row.
    for (const QStringList &satellites : {QStringList{"--satellite", "Астра", "--satellite", "300"}, QStringList{}}) {
        QFile::remove(dir.path("cli.chl"));
        const int code =
            cli::run(QStringList{"velmora-numerate", "--renumber", dir.path("chlist.chl"), "-o", dir.path("cli.chl")}
                         + satellites,
                     outStream, errStream);
        EXPECT_EQ(code, 0) << err.toStdString();
        EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("cli.chl")), byWindow), "");
    }
}

TEST_F(Window, CtrlOAndCtrlSRunImportAndExport)
{
    dialogs.answers.push_back(dir.path("chlist.chl"));
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
    EXPECT_EQ(rows(parts->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"}));

    // Ctrl+S goes through the same guard as the button: an error box.
    clickCell(parts->DBGrid1, 0, 0);
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    dialogs.answers.push_back(dir.path("out.chl"));
    parts->DBGrid2->setFocus();
    answerMessageBox(TForm1::dropNumbersButton());
    QTest::keyClick(parts->DBGrid2, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs.asked, (std::vector<QString>{"OpenDialog1", "SaveDialog1"}));
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")).size(), qsizetype(chlist::kHeaderSize + 5 * chlist::kRecordSize));

    std::shared_ptr<fixtures::Shown> shown;
    answerMessageBox(TForm1::dropNumbersButton(), [&] { shown = answerMessageBox(QMessageBox::Ok); });
    dialogs.answers.push_back(dir.path("no-such-folder/out.chl"));
    form->activateWindow(); // the question took activation away
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->icon, QMessageBox::Critical);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("no-such-folder"))) << shown->text.toStdString();
}

namespace {

void drop(QWidget *target, const QList<QUrl> &urls, bool *accepted)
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

} // namespace

TEST_F(Window, DroppedChannelListIsImported)
{
    EXPECT_TRUE(form->acceptDrops());
    fixtures::writeFile(dir.path("notes.txt"), "x");
    bool accepted = true;
    drop(form.get(), {QUrl::fromLocalFile(dir.path("notes.txt"))}, &accepted);
    EXPECT_FALSE(accepted) << "only channel list files";
    drop(form.get(), {QUrl(QStringLiteral("https://example.org/chlist.chl"))}, &accepted);
    EXPECT_FALSE(accepted);
    drop(form.get(), {QUrl::fromLocalFile(dir.path("chlist.chl")), QUrl::fromLocalFile(dir.path("chlist.chl"))},
         &accepted);
    EXPECT_FALSE(accepted) << "one file at a time";
    EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));

    fixtures::writeFile(dir.path("Other.CHL"), sampleFile());
    drop(form.get(), {QUrl::fromLocalFile(dir.path("Other.CHL"))}, &accepted);
    EXPECT_TRUE(accepted);
    // Opened once the drop has ended.
    EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.asked.empty()) << "no open dialog";
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
    EXPECT_EQ(rows(parts->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"}));

    // A dropped file that cannot be read shows the error as Import does.
    auto shown = answerMessageBox(QMessageBox::Ok);
    form->openFile(dir.path("missing.chl"));
    EXPECT_TRUE(shown->text.contains(QDir::toNativeSeparators(dir.path("missing.chl")))) << shown->text.toStdString();
    EXPECT_EQ(rows(parts->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"})) << "the tables stay";
}

TEST_F(Window, DialogsRememberTheFolderAndProposeTheImportedName)
{
    QDir().mkdir(dir.path("lists"));
    QDir().mkdir(dir.path("saved"));
    fixtures::writeFile(dir.path("lists/astra.chl"), sampleFile());
    ops::saveLastFolder(QString());

    QString openedIn, savedIn, proposed;
    form->setDialogRunner([&](QFileDialog &dialog) -> std::optional<QString> {
        if (dialog.objectName() == QStringLiteral("OpenDialog1")) {
            openedIn = dialog.directory().absolutePath();
            return dir.path("lists/astra.chl");
        }
        savedIn = dialog.directory().absolutePath();
        proposed = QFileInfo(dialog.selectedFiles().value(0)).fileName();
        return dir.path("saved/new.chl");
    });
    QTest::mouseClick(parts->Button1, Qt::LeftButton);
    answerMessageBox(TForm1::dropNumbersButton());
    QTest::mouseClick(parts->Button3, Qt::LeftButton);
    EXPECT_EQ(savedIn, QDir(dir.path("lists")).absolutePath());
    EXPECT_EQ(proposed, QStringLiteral("astra.chl"));
    EXPECT_TRUE(QFileInfo::exists(dir.path("saved/new.chl")));

    // The next run starts in the folder used last.
    TForm1 next;
    next.setDialogRunner([&](QFileDialog &dialog) -> std::optional<QString> {
        openedIn = dialog.directory().absolutePath();
        return std::nullopt;
    });
    QTest::mouseClick(WindowParts(next).Button1, Qt::LeftButton);
    EXPECT_EQ(openedIn, QDir(dir.path("saved")).absolutePath());
}

// Started from the menu the current folder is the program's own folder of
// working tables: with no folder used before, the dialogs start in the
// home folder instead.
TEST_F(Window, DialogsStartAtHomeRatherThanInTheTablesFolder)
{
    ops::saveLastFolder(QString());
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path("data").toLocal8Bit());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(cli::dataFolder()));
    ASSERT_TRUE(QDir::setCurrent(cli::dataFolder()));
    QString openedIn;
    {
        TForm1 fromTheMenu;
        fromTheMenu.setDialogRunner([&](QFileDialog &dialog) -> std::optional<QString> {
            openedIn = dialog.directory().absolutePath();
            return std::nullopt;
        });
        QTest::mouseClick(WindowParts(fromTheMenu).Button1, Qt::LeftButton);
    }
    QDir::setCurrent(previous);
    qputenv("XDG_DATA_HOME", oldData);
    EXPECT_EQ(openedIn, QDir::homePath());
}

// Every status text reads whole at the design size, set smaller where it
// must be; a text too long even for that (a long file name) is cut, and
// hovering shows it whole.
TEST_F(Window, TheWholeStatusTextReadsAtTheDesignSize)
{
    QLabel *label = parts->StatusPanel;
    const auto tooltipAfterHover = [&] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QCoreApplication::sendEvent(label, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const auto wholeTextShows = [&] {
        QCoreApplication::processEvents();
        return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text());
    };
    ASSERT_EQ(form->width(), TForm1::designSize().width()); // (a small screen takes height only)
    const struct {
        QString text;
        std::function<void()> step;
    } steps[] = {
        {ops::kStatusOpenFile, [] {}},
        {ops::kStatusChooseSatellite, [&] { importSample(); }},
        {ops::kStatusNumber, [&] { clickCell(parts->DBGrid1, 0, 0); }},
        {ops::kStatusSave, [&] { QTest::mouseClick(parts->Button2, Qt::LeftButton); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        step.step();
        ASSERT_EQ(status(), step.text);
        EXPECT_TRUE(wholeTextShows());
        EXPECT_GE(label->fontMetrics().height(), 9) << "still readable";
        EXPECT_EQ(tooltipAfterHover(), QString()) << "nothing to add when the whole text shows";
        if (qEnvironmentVariableIsSet("WINDOW_SHOTS") && step.text == ops::kStatusNumber)
            form->grab().save(qEnvironmentVariable("WINDOW_SHOTS")
                              + QStringLiteral("/status-x%1.png").arg(qEnvironmentVariable("QT_SCALE_FACTOR", "1")));
    }

    const QString name = QStringLiteral(
        "a-list-saved-under-a-name-much-much-much-too-long-for-any-status-bar-even-in-its-smallest-font.chl");
    save(dir.path(name));
    const QString text = QStringLiteral("Файл сохранён: ") + QDir::toNativeSeparators(dir.path(name));
    ASSERT_EQ(status(), text);
    EXPECT_FALSE(wholeTextShows());
    EXPECT_EQ(tooltipAfterHover(), text);
    form->resize(1200, 446);
    EXPECT_TRUE(wholeTextShows());
    EXPECT_EQ(label->font().pixelSize(), form->font().pixelSize()) << "the window's own size where there is room";
    QToolTip::hideText();
}

TEST_F(Window, ShowsTheProgramsIcon)
{
    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    EXPECT_FALSE(icon.pixmap(32, 32).toImage().pixelColor(16, 16).alpha() == 0);
}

TEST_F(Window, QtsOwnTextsAreRussianAndTheSystemsStay)
{
    QMessageBox box(QMessageBox::Question, ui::applicationTitle(), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(box.text(), QStringLiteral("Delete record?"));
    EXPECT_EQ(parts->Button1->text(), QStringLiteral("Открыть chlist"));
}

TEST_F(Window, LongWorkShowsProgressAndHoldsTheCloseUntilItEnds)
{
    ChlistBuilder builder;
    builder.satellite(0, 300, "S");
    for (int i = 0; i < 3000; ++i)
        builder.channel(300, true, "channel " + QByteArray::number(i));
    fixtures::writeFile(dir.path("long.chl"), builder.bytes());

    BusyFeedback::setShowAfter(0);
    bool sawProgress = false, sawBusyCursor = false, askedToClose = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!BusyFeedback::active())
            return;
        auto *dialog = form->findChild<QProgressDialog *>(QStringLiteral("ProgressDialog"));
        sawProgress = sawProgress || (dialog && dialog->isVisible() && dialog->windowTitle() == ui::applicationTitle());
        const QCursor *cursor = QGuiApplication::overrideCursor();
        sawBusyCursor = sawBusyCursor || (cursor && cursor->shape() == Qt::WaitCursor);
        if (!askedToClose) {
            askedToClose = true;
            form->close(); // as the window manager's close button would
            EXPECT_TRUE(form->isVisible()) << "not closed while Import runs";
        }
    });
    watcher.start(0);
    dialogs.answers.push_back(dir.path("long.chl"));
    QTest::mouseClick(parts->Button1, Qt::LeftButton);
    watcher.stop();
    BusyFeedback::setShowAfter(400);

    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(sawBusyCursor);
    EXPECT_TRUE(askedToClose);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->findChild<QProgressDialog *>(), nullptr);
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник")) << "Import ran to its end";
    ASSERT_TRUE(form->session().keptHeader.has_value());
    // The close asked for meanwhile happens afterwards.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
    EXPECT_FALSE(form->session().table1.isOpen());
}

TEST_F(Window, NamesFollowTheCodePageKeptInTheSettings)
{
    fixtures::writeFile(dir.path("west.chl"), ChlistBuilder().satellite(0, 300, "ZDF \xD6sterreich").bytes());
    ops::saveCodePage(QStringLiteral("windows-1252"));
    TForm1 west;
    west.setDialogRunner([&](QFileDialog &) -> std::optional<QString> { return dir.path("west.chl"); });
    QTest::mouseClick(WindowParts(west).Button1, Qt::LeftButton);
    ops::saveCodePage(chlist::kDefaultCodePage);
    EXPECT_EQ(rows(WindowParts(west).DBGrid1), QStringList{"ZDF Österreich|300"});
}

// Return (or Enter) on a satellite row selects it as a click on it does;
// the arrow keys alone select nothing. Return on a focused button presses it.
TEST_F(Window, KeyboardSelectsASatelliteAndPressesButtons)
{
    importSample();
    DbGrid *grid = parts->DBGrid1;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник")) << "arrows select nothing";
    EXPECT_FALSE(parts->DBGrid2->isVisible());

    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(status(), QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)"));
    EXPECT_EQ(form->session().table2.filter(), QStringLiteral("SatNo=300 and Stat=1"));
    EXPECT_EQ(rows(parts->DBGrid2), (QStringList{"|alpha", "|Zeta", "|бета"}));
    EXPECT_FALSE(grid->isEditing()) << "Return selects; it opens no editor";

    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(form->session().table2.filter(), QStringLiteral("SatNo=300 and Stat=1"));
    QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form->session().table2.filter(), QStringLiteral("SatNo=256 and Stat=1"));
    EXPECT_EQ(rows(parts->DBGrid2), QStringList{"|One"});

    // Tab reaches the buttons; Return (and Enter) press the focused one.
    QTest::keyClick(grid, Qt::Key_Tab); // to the channel grid
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), parts->Button2);
    QTest::keyClick(parts->Button2, Qt::Key_Return);
    EXPECT_EQ(rows(parts->DBGrid2), QStringList{"1|One"});
    EXPECT_EQ(status(), QStringLiteral("Теперь нужно сохраните фыйл каналов (chlist.chl)"));

    QTest::keyClick(parts->Button2, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), parts->Button3);
    dialogs.answers.push_back(dir.path("out.chl"));
    answerMessageBox(TForm1::dropNumbersButton());
    QTest::keyClick(parts->Button3, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialogs.asked, (std::vector<QString>{"OpenDialog1", "SaveDialog1"}));
    EXPECT_EQ(
        fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(sampleFile(), {0, 0, 1})),
        "");
}

// A save that worked is told in the status bar ("Файл сохранён: <path>")
// until the next change of a number, a selection or an Import, however long
// that takes; then the usual status text is back. A cancelled or failed save
// tells nothing.
TEST_F(Window, StatusBarTellsTheSaveWorkedUntilTheNextChange)
{
    const QString save = QStringLiteral("Теперь нужно сохраните фыйл каналов (chlist.chl)");
    const QString saved = QStringLiteral("Файл сохранён: ") + QDir::toNativeSeparators(dir.path("out.chl"));
    const auto saveWorking = [&] {
        Window::save(dir.path("out.chl"));
        ASSERT_EQ(status(), saved);
    };
    importSample();
    clickCell(parts->DBGrid1, 0, 0);
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    ASSERT_EQ(status(), save);

    Window::save(std::nullopt);
    EXPECT_EQ(status(), save) << "a cancelled save tells nothing";
    std::shared_ptr<fixtures::Shown> shown;
    answerMessageBox(TForm1::dropNumbersButton(), [&] { shown = answerMessageBox(QMessageBox::Ok); });
    dialogs.answers.push_back(dir.path("no-such-folder/out.chl"));
    QTest::mouseClick(parts->Button3, Qt::LeftButton);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->text.isEmpty());
    EXPECT_EQ(status(), save) << "a failed save tells nothing";

    saveWorking();
    EXPECT_EQ(form->session().status, save) << "Export sets no status of its own";
    if (qEnvironmentVariableIsSet("WINDOW_SHOTS"))
        form->grab().save(qEnvironmentVariable("WINDOW_SHOTS") + QStringLiteral("/saved.png"));
    QTest::qWait(5500); // longer than the few seconds it once stayed
    EXPECT_EQ(status(), saved);
    // Nothing that changes no number, selection or list takes it away.
    dialogs.answers.push_back(std::nullopt);
    QTest::mouseClick(parts->Button1, Qt::LeftButton); // the open dialog cancelled
    parts->DBGrid1->setFocus();
    QTest::keyClick(parts->DBGrid1, Qt::Key_Down);
    EXPECT_EQ(status(), saved);

    // Each change brings the usual status text back at once.
    const struct {
        const char *name;
        std::function<void()> change;
        QString status;
    } changes[] = {
        {"a selection", [&] { clickCell(parts->DBGrid1, 1 - parts->DBGrid1->currentIndex().row(), 0); },
         QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)")},
        {"Numbering", [&] { QTest::mouseClick(parts->Button2, Qt::LeftButton); }, save},
        // A typed number sets no status of its own: the selection's is back.
        {"a typed number",
         [&] {
             clickCell(parts->DBGrid2, 1, 0);
             type(parts->DBGrid2, QStringLiteral("9"));
             ASSERT_TRUE(rows(parts->DBGrid2).contains(QStringLiteral("9|Zeta"))) << "a number really typed";
         },
         QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)")},
        {"an Import", [&] { importSample(); }, QStringLiteral("Выберите спутник")},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        parts->DBGrid1->setFocus();
        QTest::keyClick(parts->DBGrid1, Qt::Key_Return); // selects the current satellite
        saveWorking();
        c.change();
        EXPECT_EQ(status(), c.status);
    }
}

// An editor opened and left without a change (F2, then Return) changes
// nothing: no unsaved numbers, and no number counted as cleared by hand.
TEST_F(Window, AnEditorLeftUnchangedChangesNothing)
{
    importSample();
    clickCell(parts->DBGrid1, 0, 0);
    clickCell(parts->DBGrid2, 1, 0);
    parts->DBGrid2->setFocus();
    QTest::keyClick(parts->DBGrid2, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts->DBGrid2->isEditing(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parts->DBGrid2->isEditing(); }));
    EXPECT_FALSE(form->session().unsavedNumbers);
    EXPECT_TRUE(form->session().clearedNumbers.empty());
}

// Closing the window asks about numbers changed since the last Import or
// save: Да saves (and closes once saved), Нет closes, Отмена keeps the
// window. Nothing changed: no question.
TEST_F(Window, CloseAsksAboutUnsavedNumbers)
{
    using Button = QMessageBox::StandardButton;
    const auto numberHotbird = [&] {
        clickCell(parts->DBGrid1, 0, 0);
        QTest::mouseClick(parts->Button2, Qt::LeftButton);
    };
    const auto typeANumber = [&] {
        clickCell(parts->DBGrid1, 0, 0);
        clickCell(parts->DBGrid2, 1, 0);
        type(parts->DBGrid2, QStringLiteral("42"));
    };
    const auto deleteARow = [&] {
        clickCell(parts->DBGrid1, 0, 0);
        parts->DBGrid2->setFocus();
        answerMessageBox(QMessageBox::Ok);
        QTest::keyClick(parts->DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
    };
    const auto saved = [&] {
        numberHotbird();
        save(dir.path("before.chl"));
    };
    const auto reimported = [&] {
        numberHotbird();
        answerMessageBox(QMessageBox::No); // the numbers are let go
        importSample();
    };
    const auto onlySelected = [&] { clickCell(parts->DBGrid1, 0, 0); };
    const auto continuedFromTheMenu = [&] {
        clickCell(parts->DBGrid1, 0, 0);
        parts->NumberingMenu1->continueAfterLast->trigger();
    };
    struct Case {
        const char *name;
        std::function<void()> steps;
        bool changed;
    };
    const Case states[] = {
        {"numbered", numberHotbird, true},
        {"a number typed", typeANumber, true},
        {"a channel row deleted", deleteARow, true},
        {"numbered, then saved", saved, false},
        {"numbered, then imported again", reimported, false},
        {"only selected", onlySelected, false},
        {"numbered through the button's menu", continuedFromTheMenu, true},
    };
    const struct {
        Button answer;
        std::optional<QString> saveAs; // the save dialog's answer after Да
        bool closes;
    } answers[] = {{QMessageBox::Yes, QStringLiteral("out.chl"), true},
                   {QMessageBox::Yes, std::nullopt, false}, // the save dialog cancelled
                   {QMessageBox::No, std::nullopt, true},
                   {QMessageBox::Cancel, std::nullopt, false}};
    for (const Case &state : states)
        for (const auto &a : answers) {
            SCOPED_TRACE(testing::Message() << state.name << ", answer " << int(a.answer));
            TearDown();
            QFile::remove(dir.path("out.chl"));
            dialogs = {};
            SetUp();
            importSample();
            state.steps();
            const bool asked = state.changed;
            std::shared_ptr<fixtures::Shown> shown;
            if (asked && a.answer == QMessageBox::Yes) // and then the numbers the file had are dropped
                shown = answerMessageBox(a.answer, [] { answerMessageBox(TForm1::dropNumbersButton()); });
            else if (asked)
                shown = answerMessageBox(a.answer);
            if (asked && a.answer == QMessageBox::Yes)
                dialogs.answers.push_back(a.saveAs ? std::optional<QString>(dir.path(*a.saveAs)) : std::nullopt);
            const std::size_t dialogsBefore = dialogs.asked.size();
            form->close(); // as the window manager's close button asks
            QCoreApplication::processEvents();
            if (asked) {
                EXPECT_EQ(shown->text, QStringLiteral("Сохранить изменения в списке каналов?"));
                EXPECT_EQ(shown->title, ui::applicationTitle());
                EXPECT_EQ(shown->icon, QMessageBox::Question);
            }
            const bool closes = !asked || a.closes;
            EXPECT_EQ(form->isVisible(), !closes);
            EXPECT_EQ(form->session().table1.isOpen(), !closes) << "the tables close with the window";
            EXPECT_EQ(dialogs.asked.size() - dialogsBefore, asked && a.answer == QMessageBox::Yes ? 1u : 0u);
            EXPECT_EQ(QFileInfo::exists(dir.path("out.chl")), asked && a.saveAs.has_value());
            if (QFileInfo::exists(dir.path("out.chl")) && QByteArray(state.name) == "numbered") {
                EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")),
                                               fixtures::withNumbers(sampleFile(), {2, 1, 0, 0, 3})),
                          "");
            }
            if (!closes) {
                // Still open: asked again next time, until saved.
                shown = answerMessageBox(QMessageBox::No);
                form->close();
                QCoreApplication::processEvents();
                EXPECT_EQ(shown->text, QStringLiteral("Сохранить изменения в списке каналов?"));
                EXPECT_FALSE(form->isVisible());
            }
        }
}

// Opening another list (the button, Ctrl+O, a drop) while numbers are
// unsaved asks the close question first: Отмена keeps everything, Нет
// opens the list, Да saves the numbers first and then opens it.
TEST_F(Window, OpeningAnotherListAsksAboutUnsavedNumbers)
{
    fixtures::writeFile(dir.path("other.chl"), sampleFile());
    bool dropped = false;
    const struct {
        const char *name;
        std::function<void()> open;
        bool dialog; // the open dialog is shown
    } ways[] = {
        {"the button", [&] { QTest::mouseClick(parts->Button1, Qt::LeftButton); }, true},
        {"Ctrl+O", [&] { QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier); }, true},
        {"a drop", [&] { drop(form.get(), {QUrl::fromLocalFile(dir.path("other.chl"))}, &dropped); }, false},
    };
    for (const auto &way : ways)
        for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Yes}) {
            SCOPED_TRACE(testing::Message() << way.name << ", answer " << int(answer));
            TearDown();
            QFile::remove(dir.path("saved.chl"));
            dialogs = {};
            SetUp();
            importSample();
            clickCell(parts->DBGrid1, 0, 0);
            QTest::mouseClick(parts->Button2, Qt::LeftButton);
            ASSERT_EQ(rows(parts->DBGrid2), (QStringList{"1|alpha", "2|Zeta", "3|бета"}));
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

            std::shared_ptr<fixtures::Shown> shown;
            if (answer == QMessageBox::Yes) {
                shown = answerMessageBox(answer, [] { answerMessageBox(TForm1::dropNumbersButton()); });
                dialogs.answers.push_back(dir.path("saved.chl"));
            } else {
                shown = answerMessageBox(answer);
            }
            if (way.dialog && answer != QMessageBox::Cancel)
                dialogs.answers.push_back(dir.path("other.chl"));
            way.open();
            QCoreApplication::processEvents();
            EXPECT_EQ(shown->text, QStringLiteral("Сохранить изменения в списке каналов?"));
            const bool opened = answer != QMessageBox::Cancel;
            const QStringList expected =
                opened ? QStringList{"|alpha", "|Zeta", "|бета"} : QStringList{"1|alpha", "2|Zeta", "3|бета"};
            EXPECT_EQ(rows(parts->DBGrid2), expected);
            EXPECT_EQ(form->session().hasUnsavedNumbers(), !opened);
            EXPECT_EQ(QFileInfo::exists(dir.path("saved.chl")), answer == QMessageBox::Yes);
            if (answer == QMessageBox::Yes) {
                EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("saved.chl")),
                                               fixtures::withNumbers(sampleFile(), {2, 1, 0, 0, 3})),
                          "");
            }
            EXPECT_TRUE(dialogs.answers.empty()) << "every dialog asked for came";
        }
}

// Before a save that would write FF FF over numbers the file had, in
// records this session gave no number, the window asks, naming how many and
// of which satellites: "Оставить номера" saves those records as they were
// read, "Снять номера" (the default) without a number, Отмена saves
// nothing. A number cleared by hand counts as given and stays cleared.
TEST_F(Window, SaveAsksAboutTheNumbersTheFileHad)
{
    const QByteArray input = sampleFile(); // every record numbered 0x1234 in the file
    const QByteArray asRead = input.mid(qsizetype(chlist::kHeaderSize + chlist::kRecordChNo), 2);
    const auto numberHotbird = [&] {
        clickCell(parts->DBGrid1, 0, 0);
        QTest::mouseClick(parts->Button2, Qt::LeftButton);
    };
    const auto clearZeta = [&] {
        numberHotbird();
        DbGrid *grid = parts->DBGrid2; // alpha, Zeta, бета
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QTest::keyClick(grid, Qt::Key_F2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isEditing(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isEditing(); }));
        QTest::qWait(20);
        ASSERT_EQ(rows(grid), (QStringList{"1|alpha", "|Zeta", "3|бета"}));
    };
    // Records: Zeta, alpha (Hotbird), One (Астра), Off (Hotbird, inactive), бета (Hotbird).
    struct Case {
        const char *name;
        std::function<void()> steps;
        QString told;
        std::vector<std::uint16_t> dropped; // the file Снять номера gives
        std::vector<bool> keptAsRead;       // the records Оставить номера keeps as read
        bool keptShared;                    // and then active ones of a satellite share a number
    };
    const Case cases[] = {
        {"Hotbird numbered",
         numberHotbird,
         "2 канала в этом списке без номера, а в файле номер был (спутник «Астра» (256) — 1 канал, спутник "
         "«Hotbird» (300) — 1 канал).",
         {2, 1, 0, 0, 3},
         {false, false, true, true, false},
         false},
        {"Zeta's number cleared by hand",
         clearZeta,
         "2 канала в этом списке без номера, а в файле номер был (спутник «Астра» (256) — 1 канал, спутник "
         "«Hotbird» (300) — 1 канал).",
         {0, 1, 0, 0, 3},
         {false, false, true, true, false},
         false},
        {"nothing numbered",
         [] {},
         "5 каналов в этом списке без номера, а в файле номер был (спутник «Hotbird» (300) — 4 канала, спутник "
         "«Астра» (256) — 1 канал).",
         {0, 0, 0, 0, 0},
         {true, true, true, true, true},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        for (const char *name : {"cancelled.chl", "kept.chl", "dropped.chl"})
            QFile::remove(dir.path(name));
        dialogs = {};
        SetUp();
        importSample();
        c.steps();

        auto shown = answerMessageBox(QMessageBox::Cancel);
        QTest::mouseClick(parts->Button3, Qt::LeftButton);
        EXPECT_TRUE(shown->text.startsWith(c.told)) << shown->text.toStdString();
        EXPECT_EQ(shown->icon, QMessageBox::Question);
        EXPECT_TRUE(dialogs.asked.size() == 1) << "no save dialog after Отмена";

        // The check for shared numbers sees the numbers kept: Hotbird's
        // three active channels all keep 0x1234 (4660) when none is numbered.
        std::shared_ptr<fixtures::Shown> shared;
        save(dir.path("kept.chl"), TForm1::keepNumbersButton(), [&] {
            if (c.keptShared)
                shared = answerMessageBox(QMessageBox::Yes);
        });
        if (c.keptShared) {
            ASSERT_TRUE(shared);
            EXPECT_TRUE(shared->text.contains(QStringLiteral("спутник «Hotbird» (300), номер 4660:")))
                << shared->text.toStdString();
        }
        QByteArray kept = fixtures::withNumbers(input, c.dropped);
        for (std::size_t i = 0; i < c.keptAsRead.size(); ++i)
            if (c.keptAsRead[i])
                kept.replace(qsizetype(chlist::kHeaderSize + i * chlist::kRecordSize + chlist::kRecordChNo), 2, asRead);
        EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("kept.chl")), kept), "");

        const auto asked = save(dir.path("dropped.chl"));
        EXPECT_TRUE(asked->text.startsWith(c.told)) << "asked at every save";
        EXPECT_EQ(
            fixtures::difference(fixtures::readFile(dir.path("dropped.chl")), fixtures::withNumbers(input, c.dropped)),
            "");
    }

    // Every record numbered: nothing to ask.
    TearDown();
    dialogs = {};
    SetUp();
    importSample();
    QTest::mouseClick(parts->Button2, Qt::LeftButton); // every row, before any selection
    fixtures::ModalWatch watch;
    dialogs.answers.push_back(dir.path("all.chl"));
    QTest::mouseClick(parts->Button3, Qt::LeftButton);
    watch.stop();
    EXPECT_FALSE(watch.came());
    EXPECT_TRUE(QFileInfo::exists(dir.path("all.chl")));
}

// The satellite whose channels the channel grid lists is marked (bold, with
// the count of its shown channels), whichever row the keyboard is on; no
// row is marked while the grid lists no satellite's channels.
TEST_F(Window, TheShownSatelliteIsMarked)
{
    QAbstractItemModel *model = parts->DBGrid1->model();
    const auto marks = [&] {
        QStringList result;
        for (int r = 0; r < model->rowCount(); ++r)
            result << (model->index(r, 0).data(Qt::FontRole).value<QFont>().bold()
                           ? model->index(r, 0).data(TableModel::NoteRole).toString()
                           : QString());
        return result;
    };
    importSample();
    EXPECT_EQ(marks(), (QStringList{"", ""})) << "the channel grid is hidden";
    clickCell(parts->DBGrid1, 0, 0); // Hotbird
    EXPECT_EQ(marks(), (QStringList{" — 3 канала", ""}));
    parts->DBGrid1->setFocus();
    QTest::keyClick(parts->DBGrid1, Qt::Key_Down); // the keyboard's row: Астра
    EXPECT_EQ(parts->DBGrid1->currentIndex().row(), 1);
    EXPECT_EQ(marks(), (QStringList{" — 3 канала", ""})) << "the arrows select nothing";
    if (qEnvironmentVariableIsSet("WINDOW_SHOTS"))
        form->grab().save(qEnvironmentVariable("WINDOW_SHOTS") + QStringLiteral("/marked.png"));
    QTest::keyClick(parts->DBGrid1, Qt::Key_Return);
    EXPECT_EQ(marks(), (QStringList{"", " — 1 канал"}));
    EXPECT_EQ(rows(parts->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"})) << "the values stay as they are";
    importSample(); // the channel grid keeps filtering by Астра's number
    EXPECT_EQ(marks(), (QStringList{"", " — 1 канал"}));

    // A list without that satellite: the grid lists none of it, nothing is marked.
    fixtures::writeFile(dir.path("other.chl"),
                        ChlistBuilder().satellite(0, 400, "Other").channel(400, true, "a").bytes());
    dialogs.answers.push_back(dir.path("other.chl"));
    QTest::mouseClick(parts->Button1, Qt::LeftButton);
    EXPECT_EQ(marks(), QStringList{""});
}

// The focused grid and its current cell look focused, the other grid not;
// after the message about a refused typed value the focus is back on the
// cell it was typed into, so that the next key goes there.
TEST_F(Window, FocusShowsAndComesBackAfterARefusedValue)
{
    importSample();
    clickCell(parts->DBGrid1, 0, 0);
    DbGrid *grid = parts->DBGrid2;
    clickCell(grid, 1, 0); // Zeta's number
    EXPECT_TRUE(grid->showsFocus());
    EXPECT_FALSE(parts->DBGrid1->showsFocus());
    EXPECT_NE(grid->palette().color(QPalette::Inactive, QPalette::Highlight),
              parts->DBGrid1->palette().color(QPalette::Inactive, QPalette::Highlight));
    if (qEnvironmentVariableIsSet("WINDOW_SHOTS"))
        form->grab().save(qEnvironmentVariable("WINDOW_SHOTS") + QStringLiteral("/focus.png"));

    auto shown = answerMessageBox(QMessageBox::Ok);
    type(grid, QStringLiteral("70000"));
    EXPECT_EQ(shown->text, QStringLiteral("Значение 70000 не подходит для поля «№ канала»: допустимы целые числа от 1 "
                                          "до 65534."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->focusWidget() == grid; })) << "the window's focus";
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
    EXPECT_TRUE(grid->showsFocus());
    EXPECT_FALSE(parts->DBGrid1->showsFocus());
    // The next key goes to that cell.
    type(grid, QStringLiteral("7"));
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "7|Zeta", "|бета"}));
}

// The Qt buttons of the question are in Russian: Да, Нет, Отмена.
TEST(WindowText, CloseQuestionButtonsAreRussian)
{
    QMessageBox box(QMessageBox::Question, ui::applicationTitle(), TForm1::closeQuestion(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
}

// Where the folder of the last dialog cannot be kept (the settings file is a
// folder), the window says so once; the Import it was for goes ahead.
TEST_F(Window, ASettingThatCannotBeSavedIsTold)
{
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
                                   QStringLiteral("velmora-numerate"))
                             .fileName();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    auto shown = answerMessageBox(QMessageBox::Ok);
    importSample();
    // A file error naming the settings file, not one of the tables.
    const std::optional<ops::FileError> error =
        fixtures::fileErrorOf([] { ops::saveCodePage(chlist::kDefaultCodePage); });
    QDir().rmdir(file);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->fileName(), file);
    EXPECT_EQ(shown->icon, QMessageBox::Warning);
    EXPECT_TRUE(shown->text.contains(
        QStringLiteral("Не удалось сохранить настройку в файле %1").arg(QDir::toNativeSeparators(file))))
        << shown->text.toStdString();
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
    EXPECT_EQ(rows(parts->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"}));
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings go to a folder of the test's own, never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Qt's own texts in Russian, as the program loads them.
    if (!cli::installQtTranslations(app))
        qFatal("Qt's Russian translations (qt6-translations-l10n) are not installed");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// Every channel row, whatever the view: "ID ChNo ChName", by ID.
QStringList allChannels(ops::Session &s)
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
void pressKeys(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    target->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

} // namespace

// Each kind of change is undone with Ctrl+Z and made again with Ctrl+Y or
// Ctrl+Shift+Z: the rows and the unsaved state after each step.
TEST_F(Window, UndoAndRedoEachKindOfChange)
{
    fixtures::writeFile(dir.path("earlier.chl"), ChlistBuilder()
                                                     .satellite(0, 300, "Hotbird")
                                                     .channel(300, true, "Zeta", 7)
                                                     .channel(300, true, "alpha", 9)
                                                     .bytes());
    DbGrid *grid = parts->DBGrid2;
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"Пронумеровать", [&] { QTest::mouseClick(parts->Button2, Qt::LeftButton); }},
        {"continue after the last", [&] { parts->NumberingMenu1->continueAfterLast->trigger(); }},
        {"numbers from another list",
         [&] {
             dialogs.answers.push_back(dir.path("earlier.chl"));
             answerMessageBox(QMessageBox::Ok);
             parts->NumberingMenu1->fromEarlierList->trigger();
         }},
        {"a typed number",
         [&] {
             clickCell(grid, 1, 0);
             type(grid, QStringLiteral("42"));
         }},
        {"a deleted row",
         [&] {
             grid->setFocus();
             answerMessageBox(QMessageBox::Ok);
             QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
         }},
        {"an inserted row",
         [&] {
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_Insert);
             grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), 1));
             type(grid, QStringLiteral("Hand"), Qt::Key_Tab);
             QTest::keyClick(grid, Qt::Key_Down);
             QTest::qWait(20);
         }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        importSample();
        clickCell(parts->DBGrid1, 0, 0); // Hotbird
        ops::Session &s = form->session();
        const QStringList before = allChannels(s);
        change();
        grid->setFocus();
        pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(allChannels(s), before) << "undone";
        EXPECT_FALSE(s.hasUnsavedNumbers()) << "back as imported";
        pressKeys(grid, Qt::Key_Y, Qt::ControlModifier);
        const QStringList after = allChannels(s);
        EXPECT_NE(after, before) << "made again";
        EXPECT_TRUE(s.hasUnsavedNumbers());
        pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(allChannels(s), before);
        pressKeys(grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(allChannels(s), after);
        pressKeys(grid, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(allChannels(s), after) << "nothing more to make again";
        pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
        pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(allChannels(s), before) << "nothing before the Import to undo";
        EXPECT_FALSE(s.hasUnsavedNumbers());
    }
}

// Undoing back to what was saved counts as saved; a change after an undo
// ends the changes that were undone; the next Import ends the history.
TEST_F(Window, UndoFollowsTheSavedState)
{
    importSample();
    ops::Session &s = form->session();
    clickCell(parts->DBGrid1, 0, 0); // Hotbird
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    save(dir.path("out.chl"));
    EXPECT_FALSE(s.hasUnsavedNumbers());
    const QStringList saved = allChannels(s);
    clickCell(parts->DBGrid1, 1, 0); // Астра
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    const QStringList both = allChannels(s);
    ASSERT_TRUE(s.hasUnsavedNumbers());

    DbGrid *grid = parts->DBGrid2;
    grid->setFocus();
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(allChannels(s), saved);
    EXPECT_FALSE(s.hasUnsavedNumbers()) << "back to the saved rows";
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(s.hasUnsavedNumbers()) << "before the save";
    pressKeys(grid, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(s.hasUnsavedNumbers());
    pressKeys(grid, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(allChannels(s), both);

    // Undone twice, then a new change: the saved rows can no longer come back.
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    clickCell(grid, 0, 1);
    clickCell(grid, 0, 0);
    type(grid, QStringLiteral("5"));
    pressKeys(grid, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(allChannels(s).contains(QStringLiteral("3 5 One"))) << allChannels(s).join(", ").toStdString();
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(s.hasUnsavedNumbers()) << "the state after the Import, never saved since";

    // The next Import ends the history.
    answerMessageBox(QMessageBox::No); // the unsaved numbers are dropped
    importSample();
    const QStringList imported = allChannels(s);
    grid->setFocus();
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(allChannels(s), imported);
}

// The satellite grid's changes are undone and made again as well; they
// leave nothing unsaved, since the list keeps no satellite rows, and they
// take their place in the one history beside the channels' changes.
TEST_F(Window, UndoAndRedoInTheSatelliteGrid)
{
    DbGrid *grid = parts->DBGrid1;
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"a typed name",
         [&] {
             clickCell(grid, 0, 0);
             type(grid, QStringLiteral("Eutelsat"));
         }},
        {"a typed number",
         [&] {
             clickCell(grid, 1, 1);
             type(grid, QStringLiteral("19"));
         }},
        {"a deleted row",
         [&] {
             clickCell(grid, 0, 0);
             answerMessageBox(QMessageBox::Ok);
             QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
         }},
        {"an inserted row",
         [&] {
             clickCell(grid, 0, 0);
             QTest::keyClick(grid, Qt::Key_Insert);
             type(grid, QStringLiteral("Amos"));
             QTest::keyClick(grid, Qt::Key_Down);
             QTest::qWait(20);
         }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        importSample();
        ops::Session &s = form->session();
        const QStringList before = rows(grid);
        change();
        const QStringList after = rows(grid);
        ASSERT_NE(after, before);
        grid->setFocus();
        pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(rows(grid), before) << "undone";
        pressKeys(grid, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(rows(grid), after) << "made again";
        EXPECT_FALSE(s.hasUnsavedNumbers());
        pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(rows(grid), before);
    }

    // One history over both grids: a numbering, then a satellite renamed;
    // the first undo takes back the name, the second the numbers.
    importSample();
    ops::Session &s = form->session();
    const QStringList imported = allChannels(s);
    clickCell(grid, 0, 0); // Hotbird
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    const QStringList numbered = allChannels(s);
    clickCell(grid, 1, 0);
    type(grid, QStringLiteral("Amos"));
    ASSERT_EQ(rows(grid), (QStringList{"Amos|256", "Hotbird|300"}));
    grid->setFocus();
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(grid), (QStringList{"Hotbird|300", "Астра|256"}));
    EXPECT_EQ(allChannels(s), numbered);
    EXPECT_TRUE(s.hasUnsavedNumbers());
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(allChannels(s), imported);
    EXPECT_FALSE(s.hasUnsavedNumbers());
}

// A deleted row undone comes back whole: it is saved with its record.
TEST_F(Window, AnUndoneDeletionSavesTheRecord)
{
    importSample();
    clickCell(parts->DBGrid1, 0, 0); // Hotbird: alpha, Zeta, бета
    DbGrid *grid = parts->DBGrid2;
    clickCell(grid, 1, 0); // Zeta
    grid->setFocus();
    answerMessageBox(QMessageBox::Ok);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(rows(grid), (QStringList{"|alpha", "|бета"}));
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "|Zeta", "|бета"}));
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    save(dir.path("out.chl"));
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(sampleFile(), {2, 1, 0, 0, 3}));
}

namespace {

// Types text of any letters into a field: QTest::keyClicks knows Latin keys
// alone.
void typeLetters(QWidget *field, const QString &text)
{
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void clickTitle(DbGrid *grid, int column)
{
    QHeaderView *header = grid->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCoreApplication::processEvents();
}

} // namespace

// The channel view in number order: a click on "№ канала" shows it (no
// number last), Ctrl+Up and Ctrl+Down swap a channel's number with its
// neighbour's, a number another channel has asks "Сдвинуть остальные?";
// each is one change to undo, and numbering still goes by name.
TEST_F(Window, NumberOrderAndMovingChannels)
{
    importSample();
    clickCell(parts->DBGrid1, 0, 0); // Hotbird: alpha, Zeta, бета
    DbGrid *grid = parts->DBGrid2;
    ops::Session &s = form->session();
    clickCell(grid, 1, 0); // Zeta
    type(grid, QStringLiteral("1"));
    clickTitle(grid, 0);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(rows(grid), (QStringList{"1|Zeta", "|alpha", "|бета"})) << "no number last, by name";
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    EXPECT_EQ(rows(grid), (QStringList{"1|alpha", "2|Zeta", "3|бета"})) << "numbered by name, shown by number";

    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        grid->setFocus();
        pressKeys(grid, key, modifiers);
        return rows(grid);
    };
    clickCell(grid, 0, 1); // alpha
    EXPECT_EQ(press(Qt::Key_Down), (QStringList{"1|Zeta", "2|alpha", "3|бета"}));
    EXPECT_EQ(press(Qt::Key_Down), (QStringList{"1|Zeta", "2|бета", "3|alpha"}));
    EXPECT_EQ(grid->currentIndex().row(), 2) << "the moved channel stays current";
    EXPECT_EQ(press(Qt::Key_Down), (QStringList{"1|Zeta", "2|бета", "3|alpha"})) << "at the end";
    EXPECT_EQ(press(Qt::Key_Up), (QStringList{"1|Zeta", "2|alpha", "3|бета"}));
    EXPECT_EQ(press(Qt::Key_Z), (QStringList{"1|Zeta", "2|бета", "3|alpha"})) << "one swap undone";
    EXPECT_EQ(press(Qt::Key_Z), (QStringList{"1|Zeta", "2|alpha", "3|бета"}));

    // A taken number: Да moves the channels from it on down by one, in one
    // change; Нет lets the two share it.
    clickCell(grid, 2, 1);
    clickCell(grid, 2, 0); // бета
    auto asked = answerMessageBox(QMessageBox::Yes);
    type(grid, QStringLiteral("1"));
    EXPECT_TRUE(asked->text.endsWith(QStringLiteral("Сдвинуть остальные?"))) << asked->text.toStdString();
    EXPECT_EQ(rows(grid), (QStringList{"1|бета", "2|Zeta", "3|alpha"}));
    EXPECT_EQ(press(Qt::Key_Z), (QStringList{"1|Zeta", "2|alpha", "3|бета"})) << "typed and moved: one undo";
    clickCell(grid, 2, 1);
    clickCell(grid, 2, 0); // бета
    answerMessageBox(QMessageBox::No);
    type(grid, QStringLiteral("2"));
    EXPECT_EQ(rows(grid), (QStringList{"1|Zeta", "2|alpha", "2|бета"}));

    clickTitle(grid, 1);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(rows(grid), (QStringList{"2|alpha", "1|Zeta", "2|бета"}));
    clickCell(grid, 0, 1);
    EXPECT_EQ(press(Qt::Key_Down), (QStringList{"2|alpha", "1|Zeta", "2|бета"})) << "no moves in name order";
    EXPECT_TRUE(s.hasUnsavedNumbers());
}

// Ctrl+F finds channels by name as the grid orders them (letter case and
// Ё/Е ignored), anywhere in the name: typing looks from the current row
// on, Return and F3 go to the next match, Shift+F3 to the previous, round
// past either end; a text that matches nothing says so; Esc closes the
// field. Over the satellite grid it finds satellites.
TEST_F(Window, FindByName)
{
    fixtures::writeFile(dir.path("find.chl"), ChlistBuilder()
                                                  .satellite(0, 300, "Hotbird")
                                                  .satellite(1, 256, "\xC0\xF1\xF2\xF0\xE0") // Астра
                                                  .channel(300, true, "NTV")
                                                  .channel(300, true, "\xCD\xD2\xC2")                  // НТВ
                                                  .channel(300, true, "\xA8\xEB\xEA\xE8")              // Ёлки
                                                  .channel(300, true, "\xED\xF2\xE2 \xEF\xEB\xFE\xF1") // нтв плюс
                                                  .channel(300, true, "\xC5\xEB\xE5\xED\xE0")          // Елена
                                                  .bytes());
    dialogs.answers.push_back(dir.path("find.chl"));
    QTest::mouseClick(parts->Button1, Qt::LeftButton);
    clickCell(parts->DBGrid1, 0, 0); // Hotbird: NTV, Елена, Ёлки, НТВ, нтв плюс
    DbGrid *grid = parts->DBGrid2;
    clickCell(grid, 0, 1);
    const QRect gridRect = grid->geometry();
    pressKeys(grid, Qt::Key_F, Qt::ControlModifier);
    auto *bar = form->findChild<FindBar *>(QStringLiteral("FindBar2"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(grid->geometry(), gridRect) << "the grid keeps its place";
    EXPECT_TRUE(gridRect.contains(bar->geometry())) << "over the grid's lower part";
    QLineEdit *edit = bar->edit();

    struct Step {
        const char *what;
        std::function<void()> act;
        int row;
        bool notFound;
    };
    const auto typeText = [&](const QString &text) {
        edit->clear();
        typeLetters(edit, text);
    };
    const std::vector<Step> steps = {
        {"typed: from the current row on", [&] { typeText(QStringLiteral("нтв")); }, 3, false},
        {"Return: the next", [&] { QTest::keyClick(edit, Qt::Key_Return); }, 4, false},
        {"Return: round past the end", [&] { QTest::keyClick(edit, Qt::Key_Return); }, 3, false},
        {"Shift+F3: the previous, round", [&] { QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier); }, 4, false},
        {"F3: the next", [&] { QTest::keyClick(edit, Qt::Key_F3); }, 3, false},
        {"Е finds Ё", [&] { typeText(QStringLiteral("елк")); }, 2, false},
        {"Ё finds Е", [&] { typeText(QStringLiteral("ЁЛЕН")); }, 1, false},
        {"anywhere in the name", [&] { typeText(QStringLiteral("люс")); }, 4, false},
        {"no match: the row stays", [&] { typeText(QStringLiteral("xyz")); }, 4, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->currentIndex().row(), step.row);
        EXPECT_EQ(bar->notFound(), step.notFound);
        EXPECT_EQ(bar->findChild<QLabel *>(QStringLiteral("FindResult"))->text(),
                  step.notFound ? FindBar::notFoundText() : QString());
    }
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // The satellite grid: Астра found, and a found row is not selected.
    clickCell(parts->DBGrid1, 0, 1);
    pressKeys(parts->DBGrid1, Qt::Key_F, Qt::ControlModifier);
    auto *bar1 = form->findChild<FindBar *>(QStringLiteral("FindBar1"));
    ASSERT_TRUE(bar1->isVisible());
    typeLetters(bar1->edit(), QStringLiteral("астр"));
    EXPECT_EQ(parts->DBGrid1->currentIndex().row(), 1);
    EXPECT_EQ(form->session().viewSatNo, QStringLiteral("300")) << "finding selects nothing";
}

// "Сохранить список как текст…" on the save button's context menu writes the
// list with the numbers the window gives, as --print writes a file; the
// buttons name their shortcuts.
TEST_F(Window, SaveTheListAsText)
{
    EXPECT_TRUE(parts->Button1->toolTip().contains(QStringLiteral("Ctrl+O")));
    EXPECT_TRUE(parts->Button3->toolTip().contains(QStringLiteral("Ctrl+S")));
    EXPECT_TRUE(parts->Button2->toolTip().contains(QStringLiteral("F1")));
    importSample();
    clickCell(parts->DBGrid1, 0, 0); // Hotbird
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    auto *action = form->findChild<QAction *>(QStringLiteral("SaveTextAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Сохранить список как текст…"));
    EXPECT_TRUE(parts->Button3->actions().contains(action));
    dialogs.answers.push_back(dir.path("list.txt"));
    action->trigger();
    EXPECT_EQ(QString::fromUtf8(fixtures::readFile(dir.path("list.txt"))),
              QStringLiteral("300\tHotbird\t2\tZeta\t1\t1\n"
                             "300\tHotbird\t1\talpha\t1\t2\n"
                             "256\tАстра\t\tOne\t1\t3\n"
                             "300\tHotbird\t\tOff\t0\t4\n"
                             "300\tHotbird\t3\tбета\t1\t5\n"));
    EXPECT_TRUE(form->session().hasUnsavedNumbers()) << "the channel list itself is not saved";
}

// The open button's context menu offers the five lists opened last, the
// latest first, leaving out those no longer there; a choice opens it.
TEST_F(Window, RecentListsOnTheOpenButton)
{
    QStringList opened;
    for (const char *name : {"a.chl", "b.chl", "c.chl", "d.chl", "e.chl", "f.chl"}) {
        const QString path = dir.path(QLatin1String(name));
        fixtures::writeFile(path, sampleFile());
        dialogs.answers.push_back(path);
        QTest::mouseClick(parts->Button1, Qt::LeftButton);
        opened.prepend(QFileInfo(path).absoluteFilePath());
    }
    EXPECT_EQ(ops::recentLists(), opened.mid(0, 5));
    QFile::remove(dir.path("e.chl"));
    QStringList expected = opened.mid(0, 5);
    expected.removeAt(1);
    EXPECT_EQ(ops::recentLists(), expected) << "a list no longer there is not offered";

    const QPoint at = parts->Button1->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, parts->Button1->mapToGlobal(at));
    QCoreApplication::sendEvent(parts->Button1, &event);
    auto *menu = form->findChild<QMenu *>(QStringLiteral("RecentMenu1"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // The lists, then a separator and the code page menu.
    QStringList offered;
    QList<QAction *> lists;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            break;
        offered << action->text();
        lists << action;
    }
    EXPECT_EQ(menu->actions().constLast()->menu(), form->findChild<QMenu *>(QStringLiteral("CodePageMenu1")));
    QStringList native;
    for (const QString &path : expected)
        native << QDir::toNativeSeparators(path);
    EXPECT_EQ(offered, native);
    lists.constLast()->trigger(); // b.chl
    menu->close();
    EXPECT_EQ(ops::recentLists().constFirst(), QFileInfo(dir.path("b.chl")).absoluteFilePath());
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
}

// F1 shows the help: the shortcuts, the menus, where the tables and the
// settings are kept.
TEST_F(Window, HelpWindow)
{
    for (QWidget *focus : {static_cast<QWidget *>(parts->DBGrid1), static_cast<QWidget *>(parts->Button2)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        auto text = std::make_shared<QString>();
        fixtures::onNextModal([text](QWidget *modal) {
            EXPECT_EQ(modal->objectName(), QStringLiteral("HelpWindow"));
            if (auto *browser = modal->findChild<QTextBrowser *>(QStringLiteral("HelpText")))
                *text = browser->toPlainText();
            static_cast<QDialog *>(modal)->reject();
        });
        focus->setFocus();
        pressKeys(focus, Qt::Key_F1, Qt::NoModifier);
        for (const char *part : {"Ctrl+Z", "Ctrl+Y", "Ctrl+F", "Shift+F3", "Ctrl+Up", "Сдвинуть остальные?",
                                 "Сохранить список как текст…", "SATNAME.db", "Сообщите об ошибке", "версию программы",
                                 "Кодировка имён", "windows-1251 (как в системе)", "показан номер"})
            EXPECT_TRUE(text->contains(QString::fromUtf8(part))) << part;
        EXPECT_TRUE(text->contains(QDir::toNativeSeparators(QDir::currentPath())));
        EXPECT_FALSE(text->contains(QStringLiteral("example."))) << "no made-up address to report to";
    }
    // The numbering button's menu has it too.
    auto opened = std::make_shared<QString>();
    fixtures::onNextModal([opened](QWidget *modal) {
        *opened = modal->objectName();
        static_cast<QDialog *>(modal)->reject();
    });
    parts->NumberingMenu1->help->trigger();
    EXPECT_EQ(*opened, QStringLiteral("HelpWindow"));
}

namespace {

// Hotbird (300): Zeta 7, alpha 8, бета 10, and Off 9 inactive; Астра (256):
// One 5, Kanal 6. Every record has a number of its own in the file.
QByteArray numberedList()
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
QStringList shownNumbers(DbGrid *grid)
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

} // namespace

// The save proposes the list open, in its own folder, whatever folder the
// earlier list's dialog used; a file there other than the list open is
// replaced only when the user says so (Нет by default); the text list the
// same.
TEST_F(Window, TheSaveProposesTheListOpenAndAsksBeforeReplacingAnother)
{
    QDir().mkpath(dir.path("old"));
    const QByteArray earlier = numberedList();
    fixtures::writeFile(dir.path("old/chlist.chl"), earlier);
    importSample();
    dialogs.answers.push_back(dir.path("old/chlist.chl"));
    fixtures::answerMessageBox(QMessageBox::Ok); // the counts
    form->NumbersFromListClick();
    ASSERT_EQ(ops::savedLastFolder(), QFileInfo(dir.path("old/chlist.chl")).absolutePath());

    struct Case {
        const char *name;
        QString target;
        std::optional<QMessageBox::StandardButton> replace; // the question's answer; none: not asked
        bool written;
    };
    const Case cases[] = {
        {"another existing file, Нет", dir.path("old/chlist.chl"), QMessageBox::No, false},
        {"the list open", dir.path("chlist.chl"), std::nullopt, true},
        {"a new file", dir.path("new.chl"), std::nullopt, true},
        {"another existing file, Да", dir.path("old/chlist.chl"), QMessageBox::Yes, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString proposed;
        form->setDialogRunner([&](QFileDialog &dialog) -> std::optional<QString> {
            proposed = dialog.selectedFiles().value(0);
            return c.target;
        });
        const QByteArray before = QFileInfo::exists(c.target) ? fixtures::readFile(c.target) : QByteArray();
        std::shared_ptr<fixtures::Shown> replaceAsked;
        auto numbersAsked = answerMessageBox(TForm1::keepNumbersButton(), [&] {
            if (c.replace)
                replaceAsked = answerMessageBox(*c.replace);
        });
        QTest::mouseClick(parts->Button3, Qt::LeftButton);
        EXPECT_EQ(QFileInfo(proposed), QFileInfo(dir.path("chlist.chl"))) << proposed.toStdString();
        EXPECT_EQ(bool(replaceAsked), c.replace.has_value());
        if (replaceAsked) {
            EXPECT_TRUE(replaceAsked->text.contains(QDir::toNativeSeparators(QFileInfo(c.target).absoluteFilePath())))
                << replaceAsked->text.toStdString();
        }
        if (c.written) {
            EXPECT_NE(fixtures::readFile(c.target), before);
            EXPECT_EQ(status(), QStringLiteral("Файл сохранён: ")
                                    + QDir::toNativeSeparators(QFileInfo(c.target).absoluteFilePath()));
        } else {
            EXPECT_EQ(fixtures::readFile(c.target), before) << "nothing replaced";
            EXPECT_FALSE(QFileInfo::exists(c.target + QStringLiteral(".bak")));
        }
        // Something to save again.
        clickCell(parts->DBGrid1, 0, 0);
        QTest::mouseClick(parts->Button2, Qt::LeftButton);
    }

    // The text list: proposed beside the list open, under its name.
    QString proposed;
    form->setDialogRunner([&](QFileDialog &dialog) -> std::optional<QString> {
        proposed = dialog.selectedFiles().value(0);
        return dir.path("old/chlist.chl");
    });
    answerMessageBox(QMessageBox::No);
    form->SaveTextClick();
    EXPECT_EQ(QFileInfo(proposed).absoluteFilePath(), QFileInfo(dir.path("chlist.txt")).absoluteFilePath());
    EXPECT_EQ(fixtures::readFile(dir.path("old/chlist.chl")).left(4), QByteArray(earlier).left(4));
}

// The numbers the file had show in grey where this session gave none; they
// are nobody's number but the file's: numbering, a number typed by hand
// and the shared-number check never take them for one. Return on the
// question before the save keeps them; "Снять номера" is one key away.
TEST_F(Window, TheNumbersTheFileHadShowInGreyAndReturnKeepsThem)
{
    fixtures::writeFile(dir.path("chlist.chl"), numberedList());
    importSample();
    clickCell(parts->DBGrid1, 0, 0); // Hotbird: alpha, Zeta, бета
    EXPECT_EQ(shownNumbers(parts->DBGrid2), (QStringList{"(8)", "(7)", "(10)"}));

    // 7 is Zeta's number in the file only: typed for alpha, nothing asks.
    fixtures::ModalWatch watch;
    clickCell(parts->DBGrid2, 1, 0);
    clickCell(parts->DBGrid2, 0, 0);
    type(parts->DBGrid2, QStringLiteral("7"));
    watch.stop();
    EXPECT_FALSE(watch.came()) << "a number from the file is no number given here";
    EXPECT_EQ(shownNumbers(parts->DBGrid2), (QStringList{"7", "(7)", "(10)"}));
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    EXPECT_EQ(shownNumbers(parts->DBGrid2), (QStringList{"1", "2", "3"}));
    clickCell(parts->DBGrid1, 1, 0); // Астра: Kanal, One
    EXPECT_EQ(shownNumbers(parts->DBGrid2), (QStringList{"(6)", "(5)"}));

    // Return keeps them; С, the underlined letter, drops them.
    const struct {
        const char *name;
        Qt::Key key;
        QString fileName;
        std::uint16_t kanal, one, off;
    } answers[] = {
        {"Return", Qt::Key_Return, QStringLiteral("kept.chl"), 6, 5, 9},
        {"С", Qt::Key(QChar(u'С').unicode()), QStringLiteral("dropped.chl"), 0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const auto &a : answers) {
        SCOPED_TRACE(a.name);
        QString defaultButton;
        onNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
            // QTest types ASCII keys only.
            QKeyEvent press(QEvent::KeyPress, a.key, Qt::NoModifier, QString(QChar(a.key)));
            QApplication::sendEvent(box, &press);
        });
        dialogs.answers.push_back(dir.path(a.fileName));
        QTest::mouseClick(parts->Button3, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.path(a.fileName)); }));
        EXPECT_EQ(defaultButton, TForm1::keepNumbersButton());
        const QByteArray saved = fixtures::readFile(dir.path(a.fileName));
        const auto numberOf = [&](int record) {
            return chlist::recordChannelNumber(saved.constData() + chlist::kHeaderSize
                                               + std::size_t(record) * chlist::kRecordSize);
        };
        EXPECT_EQ(numberOf(5), a.kanal);
        EXPECT_EQ(numberOf(2), a.one);
        EXPECT_EQ(numberOf(3), a.off);
        EXPECT_EQ(numberOf(1), 1) << "alpha as numbered";
    }
}

// A number typed that another shown channel has asks "Сдвинуть остальные?"
// in either order shown; whatever the answer, the keys go on to the
// channel grid.
TEST_F(Window, ASharedNumberIsAskedAboutInEitherOrderAndTheFocusStays)
{
    const struct {
        const char *name;
        int titleClicked; // 0: number order, 1: name order
        QMessageBox::StandardButton answer;
        QStringList after; // "number|name", as shown
    } cases[] = {
        {"name order, Да", 1, QMessageBox::Yes, {"3|alpha", "2|Zeta", "4|бета"}},
        {"name order, Нет", 1, QMessageBox::No, {"3|alpha", "2|Zeta", "3|бета"}},
        {"number order, Да", 0, QMessageBox::Yes, {"2|Zeta", "3|alpha", "4|бета"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        dialogs = {};
        SetUp();
        importSample();
        clickCell(parts->DBGrid1, 0, 0);
        QTest::mouseClick(parts->Button2, Qt::LeftButton); // alpha 1, Zeta 2, бета 3
        form->DBGrid2TitleClick(c.titleClicked);
        QTest::qWait(20);
        const int alpha = rows(parts->DBGrid2).indexOf(QStringLiteral("1|alpha"));
        ASSERT_GE(alpha, 0);
        clickCell(parts->DBGrid2, alpha, 0);
        auto asked = answerMessageBox(c.answer);
        type(parts->DBGrid2, QStringLiteral("3"));
        EXPECT_TRUE(asked->text.contains(QStringLiteral("Сдвинуть остальные?"))) << asked->text.toStdString();
        QTest::qWait(20);
        EXPECT_EQ(rows(parts->DBGrid2), c.after);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_EQ(QApplication::focusWidget(), parts->DBGrid2) << "the keys stay with the channel grid";
    }
}

// The name columns take the grid's width as the window grows, the number
// columns keep theirs; a name the cell cuts shows whole when hovered.
TEST_F(Window, NamesTakeTheWidthAndACutNameShowsWhole)
{
    const QByteArray longName = "A channel with a long long name!"; // 32 bytes, the field's size
    fixtures::writeFile(dir.path("chlist.chl"), ChlistBuilder()
                                                    .satellite(0, 300, "Hotbird")
                                                    .satellite(1, 400, "Other")
                                                    .channel(300, true, longName)
                                                    .channel(300, true, "B")
                                                    .bytes());
    importSample();
    clickCell(parts->DBGrid1, 0, 0); // Hotbird (Import leaves the last one current)
    ASSERT_TRUE(parts->DBGrid2->isVisible());
    const int number2 = parts->DBGrid2->columnWidth(0), number1 = parts->DBGrid1->columnWidth(1);
    const int name2 = parts->DBGrid2->columnWidth(1), name1 = parts->DBGrid1->columnWidth(0);
    const QModelIndex cut = parts->DBGrid2->model()->index(0, 1);
    const QModelIndex whole = parts->DBGrid2->model()->index(1, 1);
    EXPECT_EQ(parts->DBGrid2->toolTipFor(cut), QString()) << "the whole name shows at the design size";

    form->resize(700, 446);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts->DBGrid2->columnWidth(1) > name2; }));
    EXPECT_EQ(parts->DBGrid2->columnWidth(0), number2);
    EXPECT_EQ(parts->DBGrid1->columnWidth(1), number1);
    EXPECT_EQ(parts->DBGrid2->columnWidth(1), name2 + 700 - 366);
    EXPECT_EQ(parts->DBGrid1->columnWidth(0), name1 + 700 - 366);

    // The number column made wide by hand: the name is cut, and hovering
    // shows it whole; a name the cell holds whole needs no tooltip.
    parts->DBGrid2->horizontalHeader()->resizeSection(0, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts->DBGrid2->columnWidth(1) < 100; }));
    EXPECT_EQ(parts->DBGrid2->toolTipFor(cut), QString::fromLatin1(longName));
    EXPECT_EQ(parts->DBGrid2->toolTipFor(whole), QString());
}

// The window keeps its place, size and column widths in the settings when
// it closes, and the next window opens with them.
TEST_F(Window, TheWindowKeepsItsPlaceAndColumns)
{
    form->setGeometry(QRect(40, 50, 700, 520));
    parts->DBGrid2->horizontalHeader()->resizeSection(0, 99);
    parts->DBGrid1->horizontalHeader()->resizeSection(1, 88);
    ASSERT_TRUE(form->close());
    TForm1 next;
    const WindowParts nextParts(next);
    EXPECT_EQ(next.geometry(), QRect(40, 50, 700, 520));
    EXPECT_EQ(nextParts.DBGrid2->columnWidth(0), 99);
    EXPECT_EQ(nextParts.DBGrid1->columnWidth(1), 88);
}

// An undo or redo works under the busy cursor, with clicks and keys held
// until it ends: a timer set off before the keys runs while the work paints
// the window, and sees the cursor; clicks are held as for an Import.
TEST_F(Window, UndoAndRedoShowTheBusyCursor)
{
    importSample();
    clickCell(parts->DBGrid1, 0, 0);
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    for (const Qt::Key key : {Qt::Key_Z, Qt::Key_Y}) {
        SCOPED_TRACE(key == Qt::Key_Z ? "Ctrl+Z" : "Ctrl+Y");
        parts->DBGrid2->setFocus();
        std::optional<Qt::CursorShape> during;
        bool busy = false;
        QTimer::singleShot(0, [&] {
            const QCursor *cursor = QGuiApplication::overrideCursor();
            during = cursor ? std::optional(cursor->shape()) : std::nullopt;
            busy = BusyFeedback::active();
        });
        const QStringList before = rows(parts->DBGrid2);
        QTest::keyClick(parts->DBGrid2, key, Qt::ControlModifier);
        EXPECT_EQ(during, Qt::WaitCursor);
        EXPECT_TRUE(busy);
        QCoreApplication::processEvents();
        EXPECT_NE(rows(parts->DBGrid2), before) << "the change undone or made again";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// A place kept from an earlier run is restored when enough of it lies on a
// screen to take hold of the window; one off every screen is not.
TEST(WindowPlace, AKeptPlaceOffEveryScreenIsNotRestored)
{
    const QRect screen(0, 0, 1366, 768), second(1366, 0, 1920, 1080);
    const struct {
        const char *name;
        QRect saved;
        bool restored;
    } cases[] = {
        {"on the screen", {100, 100, 400, 450}, true},
        {"partly off, enough to take hold", {1300, 700, 400, 450}, true},
        {"off to the right", {3400, 100, 400, 450}, false},
        {"above every screen", {100, -600, 400, 450}, false},
        {"on the second screen", {2000, 300, 400, 450}, true},
        {"a sliver on the screen", {-380, 100, 400, 450}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TForm1::placeReachable(c.saved, {screen, second}), c.restored);
    }
}

// Names read in the code page chosen on the open button's menu, kept in the
// settings, the list open read again; with none chosen on a system whose
// ANSI code page is Latin, a list of Cyrillic names is read as windows-1251
// and the status says so.
TEST_F(Window, TheCodePageIsChosenInTheWindow)
{
    // "Первый" and "Россия" in windows-1251; in KOI8-R the same bytes read
    // as other letters.
    fixtures::writeFile(dir.path("chlist.chl"), ChlistBuilder()
                                                    .satellite(0, 300, "\xC0\xF1\xF2\xF0\xE0")
                                                    .channel(300, true, "\xCF\xE5\xF0\xE2\xFB\xE9")
                                                    .channel(300, true, "\xD0\xEE\xF1\xF1\xE8\xFF")
                                                    .bytes());
    importSample();
    EXPECT_EQ(rows(parts->DBGrid1), QStringList{"Астра|300"});
    auto *menu = form->findChild<QMenu *>(QStringLiteral("CodePageMenu1"));
    ASSERT_NE(menu, nullptr);
    QAction *koi8 = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("KOI8-R"))
            koi8 = action;
    ASSERT_NE(koi8, nullptr);
    koi8->trigger();
    EXPECT_EQ(ops::chosenCodePage(), QStringLiteral("KOI8-R"));
    EXPECT_EQ(rows(parts->DBGrid1), QStringList{QString::fromUtf8("юЯРПЮ|300")}) << "the list read again";
    EXPECT_TRUE(status().contains(QStringLiteral("KOI8-R"))) << status().toStdString();

    menu->actions().constFirst()->trigger(); // as the system has it
    EXPECT_EQ(ops::chosenCodePage(), QString());
    EXPECT_EQ(rows(parts->DBGrid1), QStringList{"Астра|300"});
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));

    // A Western Windows: Cyrillic names are still read as such, and told.
    struct Case {
        const char *name;
        QByteArray satellite, channel;
        QString shown, status;
    };
    const Case cases[] = {
        {"Russian names", "\xC0\xF1\xF2\xF0\xE0", "\xCF\xE5\xF0\xE2\xFB\xE9", "Астра|300", "windows-1251"},
        {"French names", "T\xE9l\xE9 Sat",
         "Canal+ D\xE9"
         "cal\xE9",
         QString::fromUtf8("Télé Sat|300"), QString()},
    };
    form->setAnsiCodePage(1252);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::writeFile(dir.path("chlist.chl"),
                            ChlistBuilder().satellite(0, 300, c.satellite).channel(300, true, c.channel).bytes());
        importSample();
        EXPECT_EQ(rows(parts->DBGrid1), QStringList{c.shown});
        if (c.status.isEmpty())
            EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
        else
            EXPECT_TRUE(status().startsWith(QStringLiteral("Выберите спутник — имена похожи на русские")))
                << status().toStdString();
    }
}
