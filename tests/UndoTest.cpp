// Undo and redo in the window: each kind of change, the saved state, the
// status and the busy cursor.

#include "WindowFixture.h"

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
        const QString changed = status();
        grid->setFocus();
        pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(allChannels(s), before) << "undone";
        EXPECT_FALSE(s.hasUnsavedNumbers()) << "back as imported";
        EXPECT_EQ(status(), ops::kStatusNumber) << "nothing to save";
        pressKeys(grid, Qt::Key_Y, Qt::ControlModifier);
        const QStringList after = allChannels(s);
        EXPECT_NE(after, before) << "made again";
        EXPECT_TRUE(s.hasUnsavedNumbers());
        EXPECT_EQ(status(), changed);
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

// A channel's name typed never reaches the file: nothing is unsaved, nor
// once a number typed after it is undone, and the window closes without a
// question.
TEST_F(Window, TypingAChannelNameLeavesNothingUnsaved)
{
    importSample();
    ops::Session &s = form->session();
    clickCell(parts->DBGrid1, 0, 0); // Hotbird
    DbGrid *grid = parts->DBGrid2;
    clickCell(grid, 1, 1);
    type(grid, QStringLiteral("Renamed"));
    ASSERT_TRUE(allChannels(s).join(QLatin1Char(' ')).contains(QStringLiteral("Renamed")));
    EXPECT_FALSE(s.hasUnsavedNumbers());
    clickCell(grid, 0, 1);
    clickCell(grid, 0, 0);
    type(grid, QStringLiteral("42"));
    EXPECT_TRUE(s.hasUnsavedNumbers());
    grid->setFocus();
    pressKeys(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(s.hasUnsavedNumbers());
    fixtures::ModalWatch watch;
    form->close();
    EXPECT_FALSE(watch.came()) << "no question on closing";
    EXPECT_FALSE(form->isVisible());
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
    EXPECT_EQ(status(), ops::kStatusNumber) << "nothing to save";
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
