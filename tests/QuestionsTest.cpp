// The questions the window asks (Prompts): when each comes, what it says,
// its buttons and default, and what each answer does.

#include "WindowFixture.h"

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

TEST(WindowText, TitleAndMessageRules)
{
    EXPECT_EQ(ui::titleFromExecutable(QStringLiteral("Project1.exe")), QStringLiteral("Project1"));
    EXPECT_EQ(ui::titleFromExecutable(QStringLiteral("NUMERATE.Main.exe")), QStringLiteral("Numerate"));
    EXPECT_EQ(ui::titleFromExecutable(QStringLiteral("velmora-numerate")), QStringLiteral("velmora-numerate"));
    EXPECT_EQ(Prompts::messageText(QStringLiteral("Field 'x' not found")), QStringLiteral("Field 'x' not found."));
    EXPECT_EQ(Prompts::messageText(QStringLiteral("Done.")), QStringLiteral("Done."));
    EXPECT_EQ(Prompts::messageText(QStringLiteral("Why (a)")), QStringLiteral("Why (a)")); // ')' sorts before '.'
    EXPECT_EQ(Prompts::messageText(QStringLiteral("size 5")), QStringLiteral("size 5."));  // '5' sorts after '.'
    EXPECT_EQ(Prompts::messageText(QStringLiteral("Не сохранён")), QStringLiteral("Не сохранён."));
    EXPECT_EQ(Prompts::messageText(QString()), QString());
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
                shown = answerMessageBox(a.answer, [] { answerMessageBox(Prompts::dropNumbersButton()); });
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
                shown = answerMessageBox(answer, [] { answerMessageBox(Prompts::dropNumbersButton()); });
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
        clearCell(grid, 1, 0);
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
        save(dir.path("kept.chl"), Prompts::keepNumbersButton(), [&] {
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

// The Qt buttons of the question are in Russian: Да, Нет, Отмена.
TEST(WindowText, CloseQuestionButtonsAreRussian)
{
    QMessageBox box(QMessageBox::Question, ui::applicationTitle(), Prompts::closeQuestion(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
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
            // The keys reach the box as shown. QTest types ASCII keys only.
            box->show();
            QKeyEvent press(QEvent::KeyPress, a.key, Qt::NoModifier, QString(QChar(a.key)));
            QApplication::sendEvent(box, &press);
            EXPECT_TRUE(QTest::qWaitFor([box] { return !box->isVisible(); }));
        });
        dialogs.answers.push_back(dir.path(a.fileName));
        QTest::mouseClick(parts->Button3, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.path(a.fileName)); }));
        EXPECT_EQ(defaultButton, Prompts::keepNumbersButton());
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
