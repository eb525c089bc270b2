// The main window driven as a user would: clicks on buttons and grid
// cells, keys, dialogs answered by the test, the exported file compared.

#include "Fixtures.h"
#include "operations/Operations.h"
#include "ui/Unit1.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using fixtures::ChlistBuilder;
using fixtures::WorkDir;

namespace {

QByteArray sampleFile()
{
    return ChlistBuilder()
        .satellite(0, 300, "Hotbird")
        .satellite(1, 256, "\xC0\xF1\xF2\xF0\xE0") // Астра
        .channel(300, true, "Zeta")
        .channel(300, true, "alpha")
        .channel(256, true, "One")
        .channel(300, false, "Off")
        .channel(300, true, "\xE1\xE5\xF2\xE0") // бета
        .bytes();
}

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

// Runs `answer` on the next modal window, once it is up.
void onNextModal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start(5);
}

struct Shown {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next message box with `button` and tells what it showed.
std::shared_ptr<Shown> answerMessageBox(QMessageBox::StandardButton button)
{
    auto shown = std::make_shared<Shown>();
    onNextModal([shown, button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        *shown = {box->windowTitle(), box->text(), box->icon()};
        box->button(button)->click();
    });
    return shown;
}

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

QStringList rows(DbGrid *grid)
{
    QStringList result;
    QAbstractItemModel *model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::writeFile(dir.path("chlist.chl"), sampleFile());
        form = std::make_unique<TForm1>();
        form->setDialogRunner(dialogs.runner());
        tester1 = std::make_unique<QAbstractItemModelTester>(form->DBGrid1->model());
        tester2 = std::make_unique<QAbstractItemModelTester>(form->DBGrid2->model());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        tester1.reset();
        tester2.reset();
        form.reset();
    }
    QString status() const { return form->StatusPanel->text(); }
    void importSample()
    {
        dialogs.answers.push_back(dir.path("chlist.chl"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    WorkDir dir;
    Dialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QAbstractItemModelTester> tester1, tester2;
};

} // namespace

TEST_F(Window, DesignAtStart)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora numerate util"));
    EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));
    EXPECT_EQ(form->Button1->text(), QStringLiteral("Открыть chlist"));
    EXPECT_EQ(form->Button2->text(), QStringLiteral("Пронумеровать"));
    EXPECT_EQ(form->Button3->text(), QStringLiteral("Сохранить chlist"));
    EXPECT_EQ(form->Button3->geometry(), QRect(240, 8, 113, 25));
    EXPECT_TRUE(form->DBGrid1->isVisible());
    EXPECT_FALSE(form->DBGrid2->isVisible());
    EXPECT_EQ(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Спутник"));
    EXPECT_EQ(form->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Позиция"));
    EXPECT_EQ(form->DBGrid2->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("№ канала"));
    EXPECT_EQ(form->DBGrid2->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Название канала"));
    EXPECT_EQ(rows(form->DBGrid1), QStringList{"|"}) << "one blank row while the table is closed";
    EXPECT_FALSE(form->session().table1.isOpen());
    EXPECT_FALSE(form->session().table2.isOpen());
    EXPECT_TRUE(form->OpenDialog1->testOption(QFileDialog::ReadOnly) == false);
    EXPECT_EQ(form->OpenDialog1->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(form->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));

    // Resizing: the satellite grid and the panel keep the full width, the
    // channel grid its rectangle.
    form->resize(600, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->DBGrid1->geometry(), QRect(0, 0, 600, 137));
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 500 - 62, 600, 62));
    EXPECT_EQ(form->DBGrid2->geometry(), QRect(0, 144, 366, 241));
}

TEST_F(Window, WholeJobWithTheMouse)
{
    importSample();
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
    EXPECT_EQ(rows(form->DBGrid1), (QStringList{"Hotbird|300", "Астра|256"}));
    form->grab().save(dir.path("after-import.png"));

    clickCell(form->DBGrid1, 0, 1); // Hotbird, in the "Позиция" column
    EXPECT_EQ(status(), QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)"));
    EXPECT_TRUE(form->DBGrid2->isVisible());
    EXPECT_EQ(rows(form->DBGrid2), (QStringList{"|alpha", "|Zeta", "|бета"}));

    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("Теперь нужно сохраните фыйл каналов (chlist.chl)"));
    EXPECT_EQ(rows(form->DBGrid2), (QStringList{"1|alpha", "2|Zeta", "3|бета"}));
    form->grab().save(dir.path("after-numbering.png"));
    if (qEnvironmentVariableIsSet("WINDOW_SHOTS")) {
        form->grab().save(qEnvironmentVariable("WINDOW_SHOTS") + QStringLiteral("/after-numbering.png"));
        QPixmap(QPixmap(dir.path("after-import.png"))).save(qEnvironmentVariable("WINDOW_SHOTS") + QStringLiteral("/after-import.png"));
    }

    clickCell(form->DBGrid1, 1, 0); // Астра
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(rows(form->DBGrid2), QStringList{"1|One"});

    dialogs.answers.push_back(dir.path("out.chl"));
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    EXPECT_EQ(dialogs.asked, (std::vector<QString>{"OpenDialog1", "SaveDialog1"}));
    QByteArray expected = sampleFile();
    const std::uint16_t numbers[] = {2, 1, 1, 0xFFFF, 3};
    for (std::size_t i = 0; i < 5; ++i)
        fixtures::putU16(expected, chlist::kHeaderSize + i * chlist::kRecordSize + chlist::kRecordChNo, numbers[i]);
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), expected), "");
    EXPECT_TRUE(form->DBGrid2->isVisible());
    EXPECT_EQ(status(), QStringLiteral("Теперь нужно сохраните фыйл каналов (chlist.chl)"));
}

TEST_F(Window, CancelledDialogs)
{
    dialogs.answers.push_back(std::nullopt);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(status(), QStringLiteral("Выберите спутник"));
    EXPECT_FALSE(form->session().table1.isOpen());

    importSample();
    clickCell(form->DBGrid1, 0, 0);
    dialogs.answers.push_back(std::nullopt);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    EXPECT_TRUE(form->DBGrid2->isVisible());
    EXPECT_EQ(form->session().table2.filter(), QStringLiteral("SatNo=300 and Stat=1"));
}

TEST_F(Window, OnlyAMouseClickOnADataCellSelectsASatellite)
{
    importSample();
    const QString chosen = QStringLiteral("Выберите спутник");
    DbGrid *grid = form->DBGrid1;

    // The title row and the indicator column are not data cells.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->columnViewportPosition(0) + 10, 5));
    QTest::mouseClick(grid->verticalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(5, grid->rowViewportPosition(1) + 5));
    EXPECT_EQ(status(), chosen);
    EXPECT_FALSE(form->DBGrid2->isVisible());

    // Moving with the keyboard selects nothing.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(status(), chosen);
    EXPECT_FALSE(form->DBGrid2->isVisible());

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
        EXPECT_EQ(form->session().status, QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)"));
        EXPECT_EQ(form->session().table2.filter(), QString::fromLatin1(drag.filter));
        EXPECT_FALSE(grid->isEditing());
    }
}

TEST_F(Window, BlankSatelliteRowBeforeImportSelectsNothing)
{
    clickCell(form->DBGrid1, 0, 0);
    EXPECT_FALSE(form->DBGrid2->isVisible());
    EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));
}

TEST_F(Window, ErrorsShowInAMessageBoxWithTheApplicationTitle)
{
    auto shown = answerMessageBox(QMessageBox::Ok);
    QTest::mouseClick(form->Button2, Qt::LeftButton); // Numbering before any Import
    EXPECT_EQ(shown->title, TForm1::applicationTitle());
    EXPECT_EQ(shown->text, QStringLiteral("Table2: Cannot perform this operation on a closed dataset."));
    EXPECT_EQ(shown->icon, QMessageBox::Critical);
    EXPECT_TRUE(form->isVisible());

    shown = answerMessageBox(QMessageBox::Ok);
    QTest::mouseClick(form->Button3, Qt::LeftButton); // Export before any Import
    EXPECT_TRUE(shown->text.startsWith(QStringLiteral("Сначала откройте файл каналов"))) << shown->text.toStdString();
    EXPECT_EQ(dialogs.asked.size(), 0u) << "no save dialog when there is nothing to save";

    shown = answerMessageBox(QMessageBox::Ok);
    dialogs.answers.push_back(dir.path("missing.chl"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(shown->text.contains(QDir::toNativeSeparators(dir.path("missing.chl"))));
    EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));
}

TEST_F(Window, LockedTableFileIsAnErrorNotACrash)
{
    importSample();
    QProcess holder;
    holder.start(QStringLiteral(SQLITE3_SHELL), {dir.path("CHBASE.DB")});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("BEGIN EXCLUSIVE; SELECT 'locked';\n");
    ASSERT_TRUE(holder.waitForReadyRead(5000));

    auto shown = answerMessageBox(QMessageBox::Ok);
    clickCell(form->DBGrid1, 0, 1); // Hotbird
    EXPECT_TRUE(shown->text.contains(QStringLiteral("locked"))) << shown->text.toStdString();
    EXPECT_TRUE(form->isVisible());

    holder.write(".quit\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());
    clickCell(form->DBGrid1, 1, 1); // Астра
    EXPECT_EQ(status(), QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)"));
    EXPECT_EQ(rows(form->DBGrid2), QStringList{"|One"});
}

TEST(WindowText, TitleAndMessageRules)
{
    EXPECT_EQ(TForm1::titleFromExecutable(QStringLiteral("Project1.exe")), QStringLiteral("Project1"));
    EXPECT_EQ(TForm1::titleFromExecutable(QStringLiteral("NUMERATE.Main.exe")), QStringLiteral("Numerate"));
    EXPECT_EQ(TForm1::titleFromExecutable(QStringLiteral("velmora-numerate")), QStringLiteral("velmora-numerate"));
    EXPECT_EQ(TForm1::messageText(QStringLiteral("Field 'x' not found")), QStringLiteral("Field 'x' not found."));
    EXPECT_EQ(TForm1::messageText(QStringLiteral("Done.")), QStringLiteral("Done."));
    EXPECT_EQ(TForm1::messageText(QStringLiteral("Why (a)")), QStringLiteral("Why (a)"));   // ')' sorts before '.'
    EXPECT_EQ(TForm1::messageText(QStringLiteral("size 5")), QStringLiteral("size 5."));     // '5' sorts after '.'
    EXPECT_EQ(TForm1::messageText(QStringLiteral("Не сохранён")), QStringLiteral("Не сохранён."));
    EXPECT_EQ(TForm1::messageText(QString()), QString());
}

TEST_F(Window, TypedChannelNumberReachesTheFile)
{
    importSample();
    clickCell(form->DBGrid1, 0, 0);
    DbGrid *grid = form->DBGrid2;
    clickCell(grid, 1, 0); // Zeta's number cell
    type(grid, QStringLiteral("42"));
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "42|Zeta", "|бета"}));

    // A number the file cannot hold is refused with a message.
    auto shown = answerMessageBox(QMessageBox::Ok);
    clickCell(grid, 2, 0);
    type(grid, QStringLiteral("70000"));
    EXPECT_TRUE(shown->text.contains(QStringLiteral("65534"))) << shown->text.toStdString();
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "42|Zeta", "|бета"}));

    // Esc abandons what was typed.
    clickCell(grid, 0, 0);
    type(grid, QStringLiteral("7"), Qt::Key_Escape);
    EXPECT_EQ(rows(grid), (QStringList{"|alpha", "42|Zeta", "|бета"}));

    dialogs.answers.push_back(dir.path("out.chl"));
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QByteArray expected = sampleFile();
    for (std::size_t i = 0; i < 5; ++i)
        fixtures::putU16(expected, chlist::kHeaderSize + i * chlist::kRecordSize + chlist::kRecordChNo, i == 0 ? 42 : 0xFFFF);
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), expected), "");
}

TEST_F(Window, CtrlDelDeletesAfterConfirmationAndInsAddsARow)
{
    importSample();
    clickCell(form->DBGrid1, 0, 0);
    DbGrid *grid = form->DBGrid2;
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
        {"a button", [&] { QTest::mouseClick(form->Button2, Qt::LeftButton); }},
        {"the other grid", [&] { clickCell(form->DBGrid1, 1, 0); clickCell(form->DBGrid1, 0, 0); }},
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
    for (t.first(); !t.eof(); t.next())
        all << t.asText(QStringLiteral("ChName"));
    EXPECT_TRUE(all.contains(QStringLiteral("Hand")));
    clickCell(form->DBGrid1, 1, 0);
    clickCell(form->DBGrid1, 0, 0);

    // The deleted row and the typed row are left out of the file; no number
    // was taken from the real channels.
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    dialogs.answers.push_back(dir.path("out.chl"));
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    const QByteArray input = sampleFile();
    // Zeta (the first record) is gone.
    const QByteArray kept = input.left(qsizetype(chlist::kHeaderSize))
                            + input.mid(qsizetype(chlist::kHeaderSize + chlist::kRecordSize));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(kept, {1, 0, 0, 2})),
              ""); // alpha, One, Off, бета
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
