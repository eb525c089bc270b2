// The main window driven as a user would: clicks on buttons and grid
// cells, keys, dialogs answered by the test, the exported file compared.

#include "WindowFixture.h"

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
// error is shown as every table error is, nothing else changes. Every left
// click on either cell does so, the cell already current too: the blank
// row has nothing to edit.
TEST_F(Window, BlankSatelliteRowBeforeImportShowsTheChannelGridAndTheError)
{
    for (const int column : {0, 1})
        for (const int time : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", click " << time);
            auto shown = answerMessageBox(QMessageBox::Ok);
            clickCell(parts->DBGrid1, 0, column);
            EXPECT_EQ(shown->text, QStringLiteral("Table2: Field 'and' not found."));
            EXPECT_EQ(shown->icon, QMessageBox::Critical);
            EXPECT_TRUE(parts->DBGrid2->isVisible());
            EXPECT_EQ(status(), QStringLiteral("Откройте файл каналов (chlist.chl)"));
            Prompts::clearAnswers();
        }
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
    clearCell(grid, 1, 1); // Астра's "Позиция"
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
    ASSERT_EQ(form->width(), geometry::designSize().width()); // (a small screen takes height only)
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
    answerMessageBox(Prompts::dropNumbersButton());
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
    answerMessageBox(Prompts::dropNumbersButton(), [&] { shown = answerMessageBox(QMessageBox::Ok); });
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
        {"the open dialog cancelled",
         [&] {
             dialogs.answers.push_back(std::nullopt);
             QTest::mouseClick(parts->Button1, Qt::LeftButton);
         },
         QStringLiteral("Выберите спутник")},
        // The list saved stays open, and the status is the session's again.
        {"an Import that failed",
         [&] {
             answerMessageBox(QMessageBox::Ok);
             dialogs.answers.push_back(dir.path("gone.chl"));
             QTest::mouseClick(parts->Button1, Qt::LeftButton);
         },
         QStringLiteral("Пронумеруйте каналы или выберите другой спутник (щелкните мышью)")},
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
