// Whole flows through a real window system: the built program runs on a
// virtual X server (with and without a window manager) and is driven by
// real pointer and key events, file names typed into its real dialogs. Each
// flow is judged by the file the program saved, byte for byte.
//
// Where to click is taken from the window's own design: the same TForm1,
// built here offscreen with the same fonts and style, tells where its
// buttons and grid cells lie inside the window.

#include "Fixtures.h"
#include "WindowParts.h"
#include "XDriver.h"
#include "cli/CommandLine.h"
#include "operations/NumberingChoices.h"
#include "ui/Geometry.h"
#include "ui/Prompts.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using fixtures::ChlistBuilder;
using namespace std::chrono_literals;

namespace {

const QString kTitle = QStringLiteral("Velmora numerate util");

// The shared sample list with a second active channel on Астра, "Kanal"
// (the last record), so that the flows also see the second satellite's
// channels sorted and numbered. Hotbird's active channels by name: alpha,
// Zeta, бета; Астра's: Kanal, One.
// Every record carries a number of its own in the file, none shared, as a
// receiver writes them: a save that keeps those of the channels left
// unnumbered (Return on its question) writes no shared number.
QByteArray sampleFile()
{
    QByteArray list = fixtures::sampleList().channel(256, true, "Kanal").bytes();
    for (std::size_t record = 0; chlist::kHeaderSize + (record + 1) * chlist::kRecordSize <= std::size_t(list.size());
         ++record)
        fixtures::putU16(list, chlist::kHeaderSize + record * chlist::kRecordSize + chlist::kRecordChNo,
                         std::uint16_t(101 + record));
    return list;
}

// Record numbers when both satellites are numbered, and when only one is.
const std::vector<std::uint16_t> kBoth = {2, 1, 2, 0, 3, 1};
const std::vector<std::uint16_t> kHotbirdOnly = {2, 1, 0, 0, 3, 0};

// Where things are inside the window's client area.
struct Layout {
    QPoint button1, button2, button3;
    QPoint grid1Cell(int row, int column) const { return cell(grid1, row, column); }
    QPoint grid2Cell(int row, int column) const { return cell(grid2, row, column); }

    struct Grid {
        QPoint viewport; // top left of the data cells
        int rowHeight = 0;
        std::vector<std::pair<int, int>> columns; // left, width
    } grid1, grid2;

    static QPoint cell(const Grid &grid, int row, int column)
    {
        const auto [left, width] = grid.columns.at(std::size_t(column));
        return grid.viewport + QPoint(left + width / 2, row * grid.rowHeight + grid.rowHeight / 2);
    }

    static Layout ofDesign()
    {
        TForm1 form;
        const fixtures::WindowParts parts(form);
        form.show();
        parts.DBGrid2->show();
        QCoreApplication::processEvents();
        Layout layout;
        auto centre = [&](QWidget *w) { return w->mapTo(&form, w->rect().center()); };
        layout.button1 = centre(parts.Button1);
        layout.button2 = centre(parts.Button2);
        layout.button3 = centre(parts.Button3);
        for (auto [grid, out] : {std::pair{parts.DBGrid1, &layout.grid1}, std::pair{parts.DBGrid2, &layout.grid2}}) {
            out->viewport = grid->viewport()->mapTo(&form, QPoint(0, 0));
            out->rowHeight = grid->verticalHeader()->defaultSectionSize();
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                out->columns.emplace_back(grid->columnViewportPosition(c), grid->columnWidth(c));
        }
        return layout;
    }
};

enum class Manager { None, Openbox };

class Flow : public ::testing::TestWithParam<Manager> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        layout = Layout::ofDesign();
        server = std::make_unique<e2e::XServer>(GetParam() == Manager::Openbox);
        driver = std::make_unique<e2e::Driver>(*server);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), server->display());
        // Settings a program keeps stay inside the test's folder.
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home")));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(path(QStringLiteral("work")));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(NUMERATE_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(e2e::waitFor([&] { return driver->window(kTitle).has_value(); })) << "no window";
        origin = driver->window(kTitle)->origin;
        shot(QStringLiteral("started"));
    }

    void TearDown() override
    {
        // Every flow ends as a person ends it: the window manager's close
        // request. A flow with numbers not yet saved has answered the
        // question itself.
        if (!closed_ && !HasFatalFailure() && program.state() != QProcess::NotRunning) {
            try {
                closeWindow();
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // Sends the close request; when `saveAs` is given, the question about
    // unsaved numbers must come, and is answered Да (its default, Return)
    // and the save dialog with that name. The program must then end, with
    // exit code 0.
    void closeWindow(const std::optional<QString> &saveAs = std::nullopt)
    {
        closed_ = true;
        shot(QStringLiteral("before-close"));
        const std::optional<e2e::WindowInfo> main = driver->window(kTitle);
        ASSERT_TRUE(main.has_value()) << "no window to close";
        driver->requestClose(main->id);
        if (saveAs) {
            const XWindow question = waitForDialog().id;
            shot(QStringLiteral("question"));
            driver->key("Return"); // Да
            saveAnswering(question, *saveAs);
        }
        const bool ended = program.waitForFinished(20000);
        shot(QStringLiteral("closed"));
        ASSERT_TRUE(ended) << "the window stayed after the close request";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(programWindows().empty()) << "a window of the program is left on screen";
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A screenshot of each step, kept beside the test binary, makes a
    // failing flow readable afterwards.
    void shot(const QString &step)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/e2e-screens");
        QDir().mkpath(folder);
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QString name = QString::fromLatin1(test->name()).replace(QLatin1Char('/'), QLatin1Char('-'));
        driver->screenshot(QStringLiteral("%1/%2-%3-%4.png").arg(folder, name).arg(++shots_).arg(step));
    }

    void click(QPoint inWindow) { driver->click(origin + inWindow); }

    // The program's own windows on the screen, top to bottom.
    std::vector<e2e::WindowInfo> programWindows() const
    {
        std::vector<e2e::WindowInfo> result;
        for (const e2e::WindowInfo &w : driver->windows())
            if (w.program == QStringLiteral("velmora-numerate"))
                result.push_back(w);
        return result;
    }

    // Waits for a window other than the main one (a dialog, a message box)
    // to be up and, without a window manager, to have the keyboard.
    e2e::WindowInfo waitForDialog(XWindow notThis = 0)
    {
        std::optional<e2e::WindowInfo> found;
        const bool up = e2e::waitFor([&] {
            for (const e2e::WindowInfo &w : programWindows())
                if (w.title != kTitle && !w.overrideRedirect && w.id != notThis) {
                    found = w;
                    return true;
                }
            return false;
        });
        if (!up)
            throw std::runtime_error("no dialog came up");
        e2e::pause(300ms); // its line edit takes focus once it is shown
        return *found;
    }

    void waitUntilOnlyTheWindow()
    {
        const bool gone = e2e::waitFor([&] {
            for (const e2e::WindowInfo &w : programWindows())
                if (w.title != kTitle)
                    return false;
            return true;
        });
        if (!gone) {
            std::string titles;
            for (const e2e::WindowInfo &w : programWindows())
                titles += " \"" + w.title.toStdString() + "\"" + (w.overrideRedirect ? " (popup)" : "");
            throw std::runtime_error("a dialog or a popup is still on screen; windows:" + titles);
        }
    }

    // Types a name into the file dialog on screen and presses Return.
    void typeName(const QString &fileName)
    {
        driver->type(fileName);
        e2e::pause(200ms); // the completer looks the folder up as a person types
        shot(QStringLiteral("typed"));
        driver->key("Return");
    }

    // Every record of the sample lists has a number in the file, and the
    // inactive one is never numbered: a save first asks about the numbers
    // it would drop. After the window `before` (a question that led to the
    // save), that question is answered with its default, Return ("Оставить
    // номера": the records left unnumbered keep what the file had), and the
    // save dialog with `fileName`. Tells the save dialog's window.
    XWindow saveAnswering(XWindow before, const QString &fileName)
    {
        const XWindow numbers = waitForDialog(before).id;
        shot(QStringLiteral("numbers-question"));
        driver->key("Return");
        const XWindow dialog = waitForDialog(numbers).id;
        shot(QStringLiteral("save-dialog"));
        typeName(fileName);
        return dialog;
    }

    // Clicks a button that opens a file dialog, types the name, presses
    // Return; tells the dialog's window.
    XWindow typeIntoDialog(QPoint button, const QString &fileName)
    {
        click(button);
        const XWindow dialog = waitForDialog().id;
        shot(QStringLiteral("dialog"));
        typeName(fileName);
        return dialog;
    }

    // Waits for a popup of the program (a context menu) to be on screen.
    bool waitForPopup()
    {
        return e2e::waitFor([&] {
            for (const e2e::WindowInfo &w : programWindows())
                if (w.overrideRedirect)
                    return true;
            return false;
        });
    }

    // After each dialog nothing of it may stay on screen: the next click
    // must reach the window.
    void openList(const QString &fileName)
    {
        typeIntoDialog(layout.button1, fileName);
        waitUntilOnlyTheWindow();
        shot(QStringLiteral("imported"));
    }

    void save(const QString &fileName)
    {
        click(layout.button3);
        saveAnswering(0, fileName);
        waitUntilOnlyTheWindow();
        shot(QStringLiteral("saved"));
    }

    // A save that fails: the message box comes up and is closed with Return.
    void saveFailing(const QString &fileName)
    {
        click(layout.button3);
        const XWindow dialog = saveAnswering(0, fileName);
        waitForDialog(dialog);
        shot(QStringLiteral("message"));
        driver->key("Return");
        waitUntilOnlyTheWindow();
    }

    // "Номера из другого списка" of Button2's context menu (a right click on
    // the button, the fourth choice by the keyboard), the earlier list's
    // name typed, and the counts closed.
    void numbersFrom(const QString &earlier)
    {
        driver->moveTo(origin + layout.button2);
        driver->press(3);
        driver->release(3);
        ASSERT_TRUE(waitForPopup()) << "no context menu";
        shot(QStringLiteral("menu"));
        for (int i = 0; i < 4; ++i)
            driver->key("Down");
        shot(QStringLiteral("menu-choice"));
        driver->key("Return");
        const XWindow dialog = waitForDialog().id;
        typeName(earlier);
        waitForDialog(dialog); // the counts
        shot(QStringLiteral("counts"));
        driver->key("Return");
        waitUntilOnlyTheWindow();
    }

    // Ctrl+S, Return on the question about the numbers the file had
    // ("Оставить номера") and Return in the save dialog, which proposes the
    // list open: the list is saved in place, its earlier bytes kept as
    // `list`.bak.
    void saveInPlace(const QString &list)
    {
        const QString backup = list + QStringLiteral(".bak");
        QFile::remove(backup);
        // Without a window manager nothing gives the window the keyboard
        // back after a message box: a click on the panel between two
        // buttons does, as a person would click.
        if (GetParam() == Manager::None)
            click(layout.button1 + QPoint((layout.button2.x() - layout.button1.x()) / 2, 0));
        shot(QStringLiteral("before-save"));
        driver->chord("Control_L", "s");
        const XWindow question = waitForDialog().id;
        shot(QStringLiteral("numbers-question"));
        driver->key("Return");
        waitForDialog(question); // the save dialog
        shot(QStringLiteral("save-dialog"));
        driver->key("Return");
        waitUntilOnlyTheWindow();
        ASSERT_TRUE(e2e::waitFor([&] { return QFile::exists(backup); })) << "the list was not saved in place";
        e2e::pause(300ms);
        shot(QStringLiteral("saved"));
    }

    void selectSatellite(int row)
    {
        click(layout.grid1Cell(row, 0));
        shot(QStringLiteral("selected"));
    }

    void number()
    {
        click(layout.button2);
        shot(QStringLiteral("numbered"));
    }

    // The saved file, once the program has written it and gone idle.
    QByteArray savedFile(const QString &fileName)
    {
        e2e::waitFor([&] { return QFile::exists(fileName); });
        e2e::pause(300ms);
        return fixtures::readFile(fileName);
    }

    QTemporaryDir dir;
    Layout layout;
    std::unique_ptr<e2e::XServer> server;
    std::unique_ptr<e2e::Driver> driver;
    QProcess program;
    QPoint origin;
    int shots_ = 0;
    bool closed_ = false;
};

} // namespace

// The whole job with every file name typed into the dialogs: the first
// click after the Open dialog selects a satellite like any other click.
TEST_P(Flow, WholeJobWithTypedNames)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    // Import leaves the last satellite current, and a click on the current
    // cell opens its editor instead, so Hotbird comes first.
    selectSatellite(0); // Hotbird
    number();
    selectSatellite(1); // Астра
    number();
    save(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))), fixtures::withNumbersKept(input, kBoth)),
              "");
}

// Ins in the channel grid shows an empty row; left untouched, by a click
// on a button, Esc or the other grid, it takes no number from the real
// channels.
TEST_P(Flow, AnInsertedRowLeftEmptyTakesNoNumber)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0); // Hotbird: alpha, Zeta, бета
    click(layout.grid2Cell(1, 1));
    driver->key("Insert");
    shot(QStringLiteral("inserted"));
    number(); // leaves the empty row by a click on a button
    click(layout.grid2Cell(2, 1));
    driver->key("Insert");
    driver->key("Escape");
    click(layout.grid2Cell(0, 1));
    driver->key("Insert");
    selectSatellite(1); // the other grid: Астра
    number();
    save(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))), fixtures::withNumbersKept(input, kBoth)),
              "");
}

// The button goes down on one satellite and comes up on another: the one
// it came up over is selected.
TEST_P(Flow, PressAndReleaseOnDifferentCellsSelects)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    driver->moveTo(origin + layout.grid1Cell(1, 0));
    driver->press();
    driver->moveTo(origin + layout.grid1Cell(0, 1));
    driver->release();
    shot(QStringLiteral("dragged"));
    number();
    save(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, kHotbirdOnly)),
              "");
}

// A save that fails changes nothing: the next selection and Numbering
// still follow names, and the next save writes them.
TEST_P(Flow, FailedSaveThenMoreNumbering)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0);
    number();
    saveFailing(path(QStringLiteral("missing/out.chl")));
    selectSatellite(1);
    number();
    save(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))), fixtures::withNumbersKept(input, kBoth)),
              "");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
}

// The satellite chosen with the keyboard alone: the arrows move, Return
// selects; Tab reaches the buttons and Return presses them.
TEST_P(Flow, KeyboardOnly)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    // Without a window manager no window has the keyboard until the program
    // activates one, as it does for a dialog and, once that closes, for the
    // main window: the list is opened with the mouse.
    openList(path(QStringLiteral("chlist.chl")));
    e2e::pause(500ms); // the Import ends after its dialog has gone
    shot(QStringLiteral("imported"));
    // The satellite grid has the focus, on the last satellite (Астра).
    driver->key("Up"); // Hotbird: moving selects nothing
    driver->key("Up");
    shot(QStringLiteral("moved"));
    driver->key("Return"); // selects Hotbird
    shot(QStringLiteral("selected"));
    driver->key("Tab"); // the channel grid
    driver->key("Tab"); // "Открыть chlist"
    driver->key("Tab"); // "Пронумеровать"
    driver->key("Return");
    shot(QStringLiteral("numbered"));
    driver->key("Tab"); // "Сохранить chlist"
    driver->key("Return");
    saveAnswering(0, path(QStringLiteral("out.chl")));
    waitUntilOnlyTheWindow();
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, kHotbirdOnly)),
              "");
}

// After a rescan: the numbers of the list saved before it, taken through
// the context menu of "Пронумеровать" with the earlier file's name typed
// into the dialog; the counts are shown, and the save writes those numbers
// with the new channels after them.
TEST_P(Flow, NumbersFromAnEarlierListThroughTheContextMenu)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    fixtures::writeFile(path(QStringLiteral("before.chl")), ChlistBuilder()
                                                                .satellite(0, 300, "Hotbird")
                                                                .satellite(1, 256, "\xC0\xF1\xF2\xF0\xE0")
                                                                .channel(256, true, "Kanal", 3)
                                                                .channel(300, true, "alpha", 10)
                                                                .channel(300, true, "Gone", 11)
                                                                .channel(300, true, "\xE1\xE5\xF2\xE0", 12) // бета
                                                                .bytes());
    openList(path(QStringLiteral("chlist.chl")));
    numbersFrom(path(QStringLiteral("before.chl")));
    save(path(QStringLiteral("out.chl")));
    // Zeta and One are new: after 12 on Hotbird, after 3 on Астра.
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, {13, 10, 4, 0, 12, 3})),
              "");
}

// A satellite whose "Позиция" the user cleared: clicking it shows the
// filter error in a box, and the channel grid keeps the satellite shown
// before, which "Пронумеровать" then numbers. Closing with those numbers
// unsaved asks, and Да saves them.
TEST_P(Flow, ClearedSatelliteNumberShowsTheErrorBox)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0); // Hotbird
    // Clear Астра's "Позиция": a click makes the cell current (and selects
    // Астра), a second click opens its editor.
    click(layout.grid1Cell(1, 1));
    e2e::pause(700ms); // not a double click
    click(layout.grid1Cell(1, 1));
    e2e::pause(700ms);
    driver->chord("Control_L", "a");
    driver->key("Delete");
    driver->key("Return");
    shot(QStringLiteral("cleared"));
    selectSatellite(0);            // Hotbird again
    click(layout.grid1Cell(1, 0)); // Астра, without a number
    const e2e::WindowInfo box = waitForDialog();
    shot(QStringLiteral("error-box"));
    EXPECT_EQ(box.title, QStringLiteral("velmora-numerate"));
    driver->key("Return");
    waitUntilOnlyTheWindow();
    number(); // the grid still shows Hotbird's channels
    closeWindow(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, kHotbirdOnly)),
              "");
}

// Numbers left unsaved: the close request brings the question, Да brings
// the save dialog, and the program ends once the file is saved.
TEST_P(Flow, CloseWithUnsavedNumbersAsksAndSaves)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0);
    number();
    selectSatellite(1);
    number();
    closeWindow(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, kBoth)),
              "");
}

// The context menu from the keyboard: the button takes the focus (pressed,
// and released off it, so that it does not click), the Menu key opens the
// menu with its first choice active, and "Продолжить после последнего
// номера" numbers satellite after satellite in one sequence.
TEST_P(Flow, ContinueNumberingWithTheMenuKey)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    auto continueFromTheKeyboard = [&] {
        driver->moveTo(origin + layout.button2);
        driver->press();
        driver->moveTo(origin + layout.button2 + QPoint(0, 60));
        driver->release();
        driver->key("Menu");
        ASSERT_TRUE(waitForPopup()) << "no context menu";
        driver->key("Down");
        driver->key("Down");
        shot(QStringLiteral("menu-choice"));
        driver->key("Return");
        waitUntilOnlyTheWindow();
    };
    selectSatellite(0); // Hotbird: alpha, Zeta, бета
    continueFromTheKeyboard();
    selectSatellite(1); // Астра: Kanal, One
    continueFromTheKeyboard();
    save(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, {2, 1, 5, 0, 3, 4})),
              "");
}

// Ctrl+Z undoes the numbering of one satellite; once another is numbered,
// Ctrl+Y has nothing to make again but that one's numbering after its own
// undo. The file saved holds the second satellite's numbers alone.
TEST_P(Flow, UndoAndRedoOfNumbering)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0); // Hotbird
    number();
    driver->chord("Control_L", "z");
    shot(QStringLiteral("undone"));
    selectSatellite(1); // Астра: Kanal, One
    number();
    driver->chord("Control_L", "y"); // the undone numbering went with the new one
    driver->chord("Control_L", "z");
    driver->chord("Control_L", "y");
    shot(QStringLiteral("redone"));
    save(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, {0, 0, 2, 0, 0, 1})),
              "");
}

// A click on the title "№ канала" shows the channels in number order;
// Ctrl+Down twice takes the first channel to the end, each time swapping
// its number with the next one's.
TEST_P(Flow, NumberOrderAndMovingAChannelDown)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0); // Hotbird
    number();           // alpha 1, Zeta 2, бета 3
    const auto [left, width] = layout.grid2.columns.at(0);
    click(layout.grid2.viewport + QPoint(left + width / 2, -layout.grid2.rowHeight / 2)); // "№ канала"
    click(layout.grid2Cell(0, 1));                                                        // alpha
    driver->chord("Control_L", "Down");
    driver->chord("Control_L", "Down");
    shot(QStringLiteral("moved"));
    save(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, {1, 3, 0, 0, 2, 0})),
              "");
}

// Numbers left unsaved when another list is to be opened: the button asks
// the close question first; Отмена (Escape) keeps the numbers, Да saves
// them through the save dialog and then opens the other list.
TEST_P(Flow, OpeningAnotherListAsksAboutUnsavedNumbers)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    // Two satellites: Import leaves the last one current, so that a click
    // on the first selects it.
    const QByteArray other = ChlistBuilder()
                                 .satellite(0, 400, "Other")
                                 .satellite(1, 401, "Rest")
                                 .channel(400, true, "b", 0xFFFF)
                                 .channel(400, true, "a", 0xFFFF)
                                 .channel(400, false, "z", 9)
                                 .bytes();
    fixtures::writeFile(path(QStringLiteral("other.chl")), other);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0); // Hotbird
    number();

    click(layout.button1);
    waitForDialog();
    shot(QStringLiteral("question"));
    driver->key("Escape"); // Отмена
    waitUntilOnlyTheWindow();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out.chl"))));

    click(layout.button1);
    const XWindow question = waitForDialog().id;
    shot(QStringLiteral("question-again"));
    driver->key("Return"); // Да
    const XWindow saveDialog = saveAnswering(question, path(QStringLiteral("out.chl")));
    waitForDialog(saveDialog); // the open dialog
    shot(QStringLiteral("open-dialog"));
    typeName(path(QStringLiteral("other.chl")));
    waitUntilOnlyTheWindow();
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, kHotbirdOnly)),
              "")
        << "the numbers kept by Отмена, saved by Да";

    // The other list is the one open now.
    selectSatellite(0);
    number();
    closeWindow(path(QStringLiteral("other-out.chl")));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(path(QStringLiteral("other-out.chl"))),
                                   fixtures::withNumbersKept(other, {2, 1, 0})),
              "");
}

// A list whose other satellites had numbers: the save asks about them
// first. "Оставить номера" (clicked) saves a file whose records left
// unnumbered are those of the input byte for byte; "Снять номера" (Tab and
// Return) saves them without a number.
TEST_P(Flow, TheNumbersTheFileHadAreKeptOrDropped)
{
    // The sample list with numbers of its own in every record, none shared.
    const QByteArray input = ChlistBuilder()
                                 .satellite(0, 300, "Hotbird")
                                 .satellite(1, 256, "\xC0\xF1\xF2\xF0\xE0") // Астра
                                 .channel(300, true, "Zeta", 7)
                                 .channel(300, true, "alpha", 8)
                                 .channel(256, true, "One", 5)
                                 .channel(300, false, "Off", 9)
                                 .channel(300, true, "\xE1\xE5\xF2\xE0", 10) // бета
                                 .channel(256, true, "Kanal", 6)
                                 .bytes();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0); // Hotbird: alpha, Zeta, бета
    number();

    // Where "Оставить номера" lies in the question, from its bottom right
    // corner: the same box, made offscreen with the same fonts and style.
    QPoint keepFromCorner;
    {
        QMessageBox box;
        const ops::DroppedNumbers dropped{3, {{256, QStringLiteral("Астра"), 2}, {300, QStringLiteral("Hotbird"), 1}}};
        QPushButton *keep = Prompts::makeFileNumbersQuestion(box, ops::droppedNumbersText(dropped)).keep;
        box.show();
        QCoreApplication::processEvents();
        keepFromCorner = QPoint(box.width(), box.height()) - keep->mapTo(&box, keep->rect().center());
    }
    click(layout.button3);
    const e2e::WindowInfo question = waitForDialog();
    shot(QStringLiteral("numbers-question"));
    driver->click(question.origin + QPoint(question.size.width(), question.size.height()) - keepFromCorner);
    waitForDialog(question.id); // the save dialog
    typeName(path(QStringLiteral("kept.chl")));
    waitUntilOnlyTheWindow();
    QByteArray kept = input; // Hotbird's active channels numbered, every other record as read
    for (const auto &[record, number] : {std::pair{0, 2}, std::pair{1, 1}, std::pair{4, 3}})
        fixtures::putU16(kept, chlist::kHeaderSize + std::size_t(record) * chlist::kRecordSize + chlist::kRecordChNo,
                         std::uint16_t(number));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("kept.chl"))), kept), "");

    // "Снять номера" is one key away from the default: Tab, then Return.
    click(layout.button3);
    const XWindow again = waitForDialog().id;
    driver->key("Tab");
    shot(QStringLiteral("drop-chosen"));
    driver->key("Return");
    waitForDialog(again); // the save dialog
    typeName(path(QStringLiteral("dropped.chl")));
    waitUntilOnlyTheWindow();
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("dropped.chl"))),
                                   fixtures::withNumbers(input, kHotbirdOnly)),
              "");
}

// The numbers of a list in another folder taken, then Ctrl+S and Return
// twice: the list open is saved where it came from, whatever folder the
// earlier list's dialog used; the earlier list is left as it was.
TEST_P(Flow, TheSaveGoesWhereTheListCameFrom)
{
    QDir(dir.path()).mkpath(QStringLiteral("rescan"));
    QDir(dir.path()).mkpath(QStringLiteral("old"));
    const QByteArray input = sampleFile();
    const QByteArray earlier = ChlistBuilder()
                                   .satellite(0, 300, "Hotbird")
                                   .satellite(1, 256, "\xC0\xF1\xF2\xF0\xE0")
                                   .channel(256, true, "Kanal", 3)
                                   .channel(300, true, "alpha", 10)
                                   .channel(300, true, "\xE1\xE5\xF2\xE0", 12) // бета
                                   .bytes();
    const QString list = path(QStringLiteral("rescan/chlist.chl"));
    const QString old = path(QStringLiteral("old/chlist.chl"));
    fixtures::writeFile(list, input);
    fixtures::writeFile(old, earlier);
    openList(list);
    numbersFrom(old);
    saveInPlace(list);
    // Zeta and One are new: after 12 on Hotbird, after 3 on Астра; Off
    // keeps the number it had.
    EXPECT_EQ(fixtures::difference(fixtures::readFile(list), fixtures::withNumbersKept(input, {13, 10, 4, 0, 12, 3})),
              "");
    EXPECT_EQ(fixtures::readFile(old), earlier) << "the earlier list is left as it was";
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral(".bak")));
}

// One satellite numbered and saved, the list opened again (its numbers
// show, in grey), another satellite numbered and saved with Return on
// every question: the first satellite's numbers are kept.
TEST_P(Flow, TheNumbersOfAnEarlierSaveAreKeptByReturn)
{
    const QByteArray input = sampleFile();
    const QString list = path(QStringLiteral("chlist.chl"));
    fixtures::writeFile(list, input);
    openList(list);
    selectSatellite(0); // Hotbird
    number();
    saveInPlace(list);
    EXPECT_EQ(fixtures::difference(fixtures::readFile(list), fixtures::withNumbersKept(input, kHotbirdOnly)), "");

    openList(list);
    selectSatellite(0); // Hotbird: the numbers the file has now
    shot(QStringLiteral("numbers-of-the-file"));
    selectSatellite(1); // Астра
    number();
    saveInPlace(list);
    EXPECT_EQ(fixtures::difference(fixtures::readFile(list), fixtures::withNumbersKept(input, kBoth)), "");
}

// In name order, a number typed that another shown channel has asks
// "Сдвинуть остальные?"; Да (Return) moves them on, and the keys go on to
// the channel grid: Down and a number typed change the channel below.
TEST_P(Flow, ASharedNumberIsAskedAboutInNameOrder)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    openList(path(QStringLiteral("chlist.chl")));
    selectSatellite(0);            // Hotbird
    number();                      // alpha 1, Zeta 2, бета 3
    click(layout.grid2Cell(0, 0)); // alpha's number
    driver->type(QStringLiteral("3"));
    driver->key("Return");
    waitForDialog();
    shot(QStringLiteral("shift-question"));
    driver->key("Return"); // Да: бета 4
    waitUntilOnlyTheWindow();
    driver->key("Down"); // Zeta's number
    driver->type(QStringLiteral("9"));
    driver->key("Return");
    shot(QStringLiteral("typed"));
    save(path(QStringLiteral("out.chl")));
    EXPECT_EQ(fixtures::difference(savedFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, {9, 3, 0, 0, 4, 0})),
              "");
}

INSTANTIATE_TEST_SUITE_P(Windows, Flow, ::testing::Values(Manager::None, Manager::Openbox), [](const auto &info) {
    return std::string(info.param == Manager::None ? "NoWindowManager" : "Openbox");
});

// On a 1366x768 screen at scale factors 1, 1.5 and 2, with and without a
// window manager, the window and its frame lie wholly on the screen, so
// that every button can be reached; it closes on the close request.
class Placement : public ::testing::TestWithParam<std::tuple<Manager, double>> {};

TEST_P(Placement, TheWindowFitsA1366x768Screen)
{
    const auto [manager, scale] = GetParam();
    QTemporaryDir dir;
    e2e::XServer server(manager == Manager::Openbox, QSize(1366, 768));
    e2e::Driver driver(server);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(NUMERATE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(e2e::waitFor([&] { return driver.window(kTitle).has_value(); })) << "no window";
    e2e::pause(1s); // the window manager frames and places it
    const e2e::WindowInfo window = *driver.window(kTitle);
    const QMargins frame = driver.frameOf(window.id);
    const QRect client(window.origin, window.size);
    const QRect screen(QPoint(0, 0), driver.screenSize());
    const QString name = QStringLiteral("%1/e2e-screens/placement-%2-%3.png")
                             .arg(QCoreApplication::applicationDirPath(),
                                  manager == Manager::None ? QStringLiteral("none") : QStringLiteral("openbox"))
                             .arg(scale);
    QDir().mkpath(QFileInfo(name).path());
    driver.screenshot(name);
    EXPECT_TRUE(screen.contains(client.marginsAdded(frame)))
        << "window at " << client.x() << "," << client.y() << " " << client.width() << "x" << client.height()
        << ", frame top " << frame.top();
    EXPECT_GE(client.width(), int(geometry::minimumClientSize().width() * scale) - 1);
    EXPECT_GE(client.height(), int(geometry::minimumClientSize().height() * scale) - 1);
    if (scale == 1) {
        EXPECT_EQ(client.size(), geometry::designSize()) << "the design's size where it fits";
    }

    driver.requestClose(window.id);
    ASSERT_TRUE(program.waitForFinished(20000)) << "the window stayed after the close request";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, Placement,
                         ::testing::Combine(::testing::Values(Manager::None, Manager::Openbox),
                                            ::testing::Values(1.0, 1.5, 2.0)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == Manager::None ? "NoWindowManager"
                                                                                         : "Openbox")
                                    + "_x" + std::to_string(int(std::get<1>(info.param) * 10));
                         });

// The Windows build under Wine, on the X server Wine draws on: the list
// named on the command line, a satellite selected and numbered with the
// keyboard, the save through Wine's own file dialog with the name typed
// into it, the file compared byte for byte, and the window closed by the
// window manager's close request. It runs only when NUMERATE_WINE names
// Wine's loader and NUMERATE_WINDOWS_PROGRAM the Windows program
// (scripts/windows/wine-tests.sh sets both, and WINEPREFIX to a prefix of
// that run's own); the Linux suite leaves it out.
class WineFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        wine = qEnvironmentVariable("NUMERATE_WINE");
        exe = qEnvironmentVariable("NUMERATE_WINDOWS_PROGRAM");
        if (wine.isEmpty() || exe.isEmpty())
            GTEST_SKIP() << "NUMERATE_WINE and NUMERATE_WINDOWS_PROGRAM name no Windows build";
        ASSERT_TRUE(dir.isValid());
        server = std::make_unique<e2e::XServer>(true, QSize(1280, 900));
        driver = std::make_unique<e2e::Driver>(*server);
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // The program's windows: Wine names each after the executable.
    std::vector<e2e::WindowInfo> programWindows() const
    {
        std::vector<e2e::WindowInfo> result;
        for (const e2e::WindowInfo &w : driver->windows())
            if (w.program.startsWith(QStringLiteral("velmora-numerate"), Qt::CaseInsensitive) && !w.overrideRedirect
                && w.size.width() > 1 && w.size.height() > 1)
                result.push_back(w);
        return result;
    }

    // Waits for a window of the program other than `notThese`.
    e2e::WindowInfo waitForWindow(const std::vector<XWindow> &notThese, std::chrono::milliseconds timeout = 30s)
    {
        std::optional<e2e::WindowInfo> found;
        const bool up = e2e::waitFor(
            [&] {
                for (const e2e::WindowInfo &w : programWindows())
                    if (std::find(notThese.begin(), notThese.end(), w.id) == notThese.end()) {
                        found = w;
                        return true;
                    }
                return false;
            },
            timeout);
        if (!up)
            throw std::runtime_error("no new window of the program came up");
        e2e::pause(1000ms); // Wine gives it the keyboard once it is shown
        return *found;
    }

    bool onlyTheWindow(XWindow main) const
    {
        const std::vector<e2e::WindowInfo> now = programWindows();
        return now.size() == 1 && now.front().id == main;
    }

    void shot(const QString &step)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/e2e-screens");
        QDir().mkpath(folder);
        driver->screenshot(QStringLiteral("%1/wine-%2-%3.png").arg(folder).arg(++shots_).arg(step));
    }

    QString wine, exe;
    QTemporaryDir dir;
    std::unique_ptr<e2e::XServer> server;
    std::unique_ptr<e2e::Driver> driver;
    QProcess program;
    int shots_ = 0;
};

TEST_F(WineFlow, OpenSelectNumberSaveAndClose)
{
    const QByteArray input = sampleFile();
    fixtures::writeFile(path(QStringLiteral("chlist.chl")), input);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server->display());
    // Wine's ANSI code page follows the locale: Russian gives windows-1251,
    // the code page the names are in.
    env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(wine, {exe, QStringLiteral("chlist.chl")});
    ASSERT_TRUE(program.waitForStarted());

    const e2e::WindowInfo main = waitForWindow({}, 120s);
    e2e::pause(2000ms); // the list is imported once the window is up
    shot(QStringLiteral("opened"));
    // The satellite grid has the keyboard, on the last satellite (Астра):
    // up to Hotbird, Return selects it; Tab reaches the buttons and Return
    // presses them.
    driver->key("Up");
    driver->key("Up");
    driver->key("Return");
    e2e::pause(500ms);
    shot(QStringLiteral("selected"));
    driver->key("Tab"); // the channel grid
    driver->key("Tab"); // "Открыть chlist"
    driver->key("Tab"); // "Пронумеровать"
    driver->key("Return");
    e2e::pause(500ms);
    shot(QStringLiteral("numbered"));
    driver->key("Tab"); // "Сохранить chlist"
    driver->key("Return");
    // The question about the inactive record's number: its default keeps
    // the numbers the file had.
    const XWindow question = waitForWindow({main.id}).id;
    shot(QStringLiteral("question"));
    driver->key("Return");
    // Wine's save dialog, with the list's name proposed in its name field,
    // which has the keyboard: the whole name selected and the new one
    // typed over it.
    waitForWindow({main.id, question});
    shot(QStringLiteral("save-dialog"));
    driver->key("Home");
    driver->chord("Shift_L", "End");
    driver->type(QStringLiteral("out.chl"));
    e2e::pause(300ms);
    shot(QStringLiteral("typed"));
    driver->key("Return");
    ASSERT_TRUE(e2e::waitFor([&] { return onlyTheWindow(main.id); }, 30s)) << "a dialog stayed on screen";
    ASSERT_TRUE(e2e::waitFor([&] { return QFile::exists(path(QStringLiteral("out.chl"))); }, 30s));
    e2e::pause(1000ms);
    shot(QStringLiteral("saved"));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(path(QStringLiteral("out.chl"))),
                                   fixtures::withNumbersKept(input, kHotbirdOnly)),
              "");
    EXPECT_EQ(fixtures::readFile(path(QStringLiteral("chlist.chl"))), input) << "the list opened is left as it was";

    driver->requestClose(main.id);
    const bool ended = program.waitForFinished(60000);
    shot(QStringLiteral("closed"));
    ASSERT_TRUE(ended) << "the window stayed after the close request";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(programWindows().empty()) << "a window of the program is left on screen";
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // this process only measures the design
    QApplication app(argc, argv);
    // The design measured is the window's own, not a size kept from a run.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Qt's own texts (the question's Отмена) as the program shows them.
    if (!cli::installQtTranslations(app))
        qFatal("Qt's Russian translations (qt6-translations-l10n) are not installed");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
