// The context menu of "Пронумеровать" driven as a user would: opened with
// the mouse and the keyboard, each choice taken in the menu, its dialogs
// answered, and the saved file compared byte for byte. Also the question
// asked before saving numbers that two channels share.

#include "ui/NumberingMenu.h"
#include "Fixtures.h"
#include "ModalAnswers.h"
#include "WindowParts.h"
#include "ui/Prompts.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using fixtures::answerMessageBox;
using fixtures::ChlistBuilder;
using fixtures::onNextModal;
using fixtures::sampleFile;
using fixtures::WindowParts;
using fixtures::WorkDir;

namespace {

// Gives each test its own folder and a window with the sample list already imported. File dialogs
// take their results from the `answers` queue, while message boxes and input dialogs need a
// handler set up before the click that opens them.
class NumberingMenuWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prompts::clearAnswers();
        fixtures::writeFile(dir.path("chlist.chl"), sampleFile());
        form = std::make_unique<TForm1>();
        parts.emplace(*form);
        // Stands in for running a file dialog: it notes the dialog's name and hands over the
        // oldest queued answer. An empty queue counts as Cancel, so a test cancels by queuing
        // nothing.
        form->setDialogRunner([this](QFileDialog &dialog) -> std::optional<QString> {
            asked << dialog.objectName();
            if (answers.empty())
                return std::nullopt;
            const std::optional<QString> answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
        form->show();
        form->activateWindow();
        // Focus and key events need an active window. If it never becomes active, the ASSERT in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The path is queued before the click because the dialog runner asks for it while the
        // click is being handled.
        answers.push_back(dir.path("chlist.chl"));
        QTest::mouseClick(parts->Button1, Qt::LeftButton);
    }

    void clickSatellite(int row)
    {
        const QRect rect = parts->DBGrid1->visualRect(parts->DBGrid1->model()->index(row, 0));
        // The click goes to the viewport, where an item view takes its mouse events and to which
        // visualRect's coordinates refer.
        QTest::mouseClick(parts->DBGrid1->viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::processEvents();
    }

    QMenu *openMenu()
    {
        parts->Button2->setFocus();
        QTest::keyClick(parts->Button2, Qt::Key_Menu);
        QMenu *menu = parts->NumberingMenu1->menu();
        // EXPECT is used because ASSERT cannot return from a function that gives back a value. A
        // menu that fails to open is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        return menu;
    }

    // Opens the menu and clicks the choice, as a user does.
    void choose(QAction *action)
    {
        // The menu has to be open before the action's rectangle is asked for, as the click is
        // aimed at the place where the choice is shown.
        QMenu *menu = openMenu();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QCoreApplication::processEvents();
    }

    // Returns the channel grid as "number name" lines in its current order. A channel without a
    // number gives a line with a leading space, such as " alpha".
    QStringList view()
    {
        QStringList rows;
        QAbstractItemModel *model = parts->DBGrid2->model();
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data(Qt::EditRole).toString() + QLatin1Char(' ')
                        + model->index(r, 1).data().toString();
        return rows;
    }

    // Every record of the sample has a number in the file, and the inactive
    // one is never numbered: the question about them comes first and is
    // answered "Снять номера"; `then` answers what comes after it.
    void save(const QString &name, std::function<void()> then = {})
    {
        // The answer is set up and the file name queued before the click, since the question and
        // the file dialog both come up while the save is under way.
        answerMessageBox(Prompts::dropNumbersButton(), std::move(then));
        answers.push_back(dir.path(name));
        QTest::mouseClick(parts->Button3, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    WorkDir dir;
    std::vector<std::optional<QString>> answers;
    // Object names of the file dialogs in the order they were opened, cancelled ones included, so
    // a test can also show that a dialog never came up.
    QStringList asked;
    // Declared after `answers` and `asked`, which the form's dialog runner uses. Members are
    // destroyed in reverse order, so the form goes before them.
    std::unique_ptr<TForm1> form;
    std::optional<WindowParts> parts; // found by object name
};

} // namespace

TEST_F(NumberingMenuWindow, OpensWithTheMouseTheMenuKeyAndShiftF10)
{
    QMenu *menu = parts->NumberingMenu1->menu();
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    // The empty caption is the separator. The last number is 0 because the numbers in the imported
    // file do not count: the grid starts blank.
    EXPECT_EQ(captions,
              (QStringList{"Пронумеровать с 1", "Пронумеровать с номера…", "Продолжить после последнего номера (0)",
                           "Взять номера из другого списка…", "", "Справка\tF1"}));
    EXPECT_TRUE(parts->Button2->toolTip().contains(QStringLiteral("контекстном меню"))) << "the tooltip tells of it";

    // A right click, through the window system's path (a context-menu event).
    QWindow *window = form->windowHandle();
    // The click is sent to the top-level window and not to the button, so the button's centre is
    // converted to the form's coordinates.
    const QPoint at = parts->Button2->mapTo(form.get(), parts->Button2->rect().center());
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
    QTest::keyClick(menu, Qt::Key_Escape);
    // Waits for the menu to close, otherwise the next visibility check could be met by the menu
    // still open from this round.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));

    parts->Button2->setFocus();
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QTest::keyClick(parts->Button2, key, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); })) << int(key);
        EXPECT_EQ(menu->activeAction(), parts->NumberingMenu1->fromOne) << "ready for Return";
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
    }
    // A plain click still numbers and opens no menu.
    clickSatellite(0);
    QTest::mouseClick(parts->Button2, Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(view(), (QStringList{"1 alpha", "2 Zeta", "3 бета"}));
}

TEST_F(NumberingMenuWindow, StartNumberAskedThenNumbered)
{
    clickSatellite(0);
    // Cancelled: nothing changes.
    onNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    choose(parts->NumberingMenu1->fromNumber);
    EXPECT_EQ(view(), (QStringList{" alpha", " Zeta", " бета"}));

    onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->intMinimum(), 1);
        // 65534 is the highest number on offer because 65535 is 0xFFFF, the mark for "no number"
        // in a file.
        EXPECT_EQ(dialog->intMaximum(), 65534);
        dialog->setIntValue(100);
        dialog->accept();
    });
    choose(parts->NumberingMenu1->fromNumber);
    EXPECT_EQ(view(), (QStringList{"100 alpha", "101 Zeta", "102 бета"}));
    EXPECT_EQ(parts->StatusPanel->text(), QStringLiteral("Теперь нужно сохраните фыйл каналов (chlist.chl)"));

    // Too high for three channels: refused, naming the satellite.
    onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        // Three channels from 65533 would take 65533, 65534 and 65535, and the last is one past
        // the limit. The whole numbering is refused, so the view below keeps 100 to 102.
        dialog->setIntValue(65533);
        dialog->accept();
    });
    auto shown = answerMessageBox(QMessageBox::Ok);
    choose(parts->NumberingMenu1->fromNumber);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("«Hotbird» (300)"))) << shown->text.toStdString();
    EXPECT_EQ(view(), (QStringList{"100 alpha", "101 Zeta", "102 бета"}));

    save("out.chl");
    // The expected numbers are in file order, not view order: Zeta 101, alpha 100, One none, the
    // inactive channel none, бета 102. A 0 stands for a channel left without a number.
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(sampleFile(), {101, 100, 0, 0, 102}));
}

TEST_F(NumberingMenuWindow, ContinueAfterTheLastNumberAcrossSatellites)
{
    clickSatellite(0);
    choose(parts->NumberingMenu1->fromOne);
    EXPECT_EQ(view(), (QStringList{"1 alpha", "2 Zeta", "3 бета"}));
    clickSatellite(1);
    // Opened by hand instead of through choose(), so that the caption can be read while the menu
    // is up.
    QMenu *menu = openMenu();
    EXPECT_EQ(parts->NumberingMenu1->continueAfterLast->text(),
              QStringLiteral("Продолжить после последнего номера (3)"));
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(parts->NumberingMenu1->continueAfterLast).center());
    QCoreApplication::processEvents();
    // The highest number counts over all satellites: the first one's channels ended at 3, so this
    // satellite's single channel gets 4 and not 1.
    EXPECT_EQ(view(), QStringList{"4 One"});
    save("out.chl");
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(sampleFile(), {2, 1, 4, 0, 3}));
}

TEST_F(NumberingMenuWindow, NumbersFromAnEarlierListForEverySatellite)
{
    // The earlier list: alpha 7, бета 2, One 5; Zeta is new.
    fixtures::writeFile(dir.path("old.chl"), fixtures::withNumbers(ChlistBuilder()
                                                                       .satellite(0, 300, "Hotbird")
                                                                       .satellite(1, 256, "\xC0\xF1\xF2\xF0\xE0")
                                                                       .channel(256, true, "One")
                                                                       .channel(300, true, "\xE1\xE5\xF2\xE0")
                                                                       .channel(300, true, "alpha")
                                                                       .channel(300, true, "Gone")
                                                                       .bytes(),
                                                                   {5, 2, 7, 3}));
    clickSatellite(0);
    answers.push_back(dir.path("old.chl"));
    auto shown = answerMessageBox(QMessageBox::Ok);
    choose(parts->NumberingMenu1->fromEarlierList);
    EXPECT_EQ(asked.last(), QStringLiteral("OpenDialog2"));
    // The three are alpha, бета and One. One belongs to the other satellite, so the numbering
    // reaches past the view, which shows the first satellite alone.
    EXPECT_TRUE(shown->text.contains(QStringLiteral("3 канала получили прежний номер.\n")))
        << shown->text.toStdString();
    EXPECT_TRUE(shown->text.contains(
        QStringLiteral("1 канал пронумерован как новый (после наибольшего номера своего спутника).\n")));
    // This is "Gone", which the earlier list has with number 3 and the sample lacks.
    EXPECT_TRUE(shown->text.endsWith(QStringLiteral("1 канал прежнего списка не найден.")));
    // The view stays the satellite's, with the new numbers.
    EXPECT_EQ(view(), (QStringList{"7 alpha", "8 Zeta", "2 бета"}));
    save("out.chl");
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(sampleFile(), {8, 7, 5, 0, 2}));

    // Cancelling the file dialog changes nothing; a file that cannot be
    // read is told.
    choose(parts->NumberingMenu1->fromEarlierList);
    answers.push_back(dir.path("missing.chl"));
    shown = answerMessageBox(QMessageBox::Ok);
    choose(parts->NumberingMenu1->fromEarlierList);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("missing.chl"))) << shown->text.toStdString();
    EXPECT_EQ(view(), (QStringList{"7 alpha", "8 Zeta", "2 бета"}));
}

TEST_F(NumberingMenuWindow, SharedNumbersAreAskedAboutBeforeSaving)
{
    clickSatellite(0);
    choose(parts->NumberingMenu1->fromOne);
    // бета's number typed as 1 too.
    store::Table &t = form->session().table2;
    // Row 2 of the view is бета, after alpha and Zeta. The edit goes through the session's table
    // and must succeed: a repeated number is accepted here and questioned at the save.
    t.moveTo(2);
    t.edit();
    t.setInteger(QStringLiteral("ChNo"), 1);
    t.post();

    std::shared_ptr<fixtures::Shown> shown;
    // Two questions follow each other, so the answer to the second is set up from within the
    // first. `shown` therefore stays empty until the first is answered, and the ASSERT below
    // catches a second question that never came.
    answerMessageBox(Prompts::dropNumbersButton(), [&] { shown = answerMessageBox(QMessageBox::No); });
    QTest::mouseClick(parts->Button3, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("спутник «Hotbird» (300), номер 1: «alpha», «бета»")))
        << shown->text.toStdString();
    EXPECT_FALSE(asked.contains(QStringLiteral("SaveDialog1"))) << "no save after No";

    save("out.chl", [] { answerMessageBox(QMessageBox::Yes); });
    // After Yes the shared number is saved as it stands: alpha and бета both have 1 in the file.
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(sampleFile(), {2, 1, 0, 0, 1}));
}
