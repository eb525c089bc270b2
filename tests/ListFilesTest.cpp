// The window's list files (ListFiles): opening, saving, the text list, the
// recent lists, the dialogs' folders and the code page names are read in.

#include "WindowFixture.h"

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
    answerMessageBox(Prompts::dropNumbersButton());
    QTest::keyClick(parts->DBGrid2, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs.asked, (std::vector<QString>{"OpenDialog1", "SaveDialog1"}));
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")).size(), qsizetype(chlist::kHeaderSize + 5 * chlist::kRecordSize));

    std::shared_ptr<fixtures::Shown> shown;
    answerMessageBox(Prompts::dropNumbersButton(), [&] { shown = answerMessageBox(QMessageBox::Ok); });
    dialogs.answers.push_back(dir.path("no-such-folder/out.chl"));
    form->activateWindow(); // the question took activation away
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->icon, QMessageBox::Critical);
    EXPECT_TRUE(shown->text.contains(QStringLiteral("no-such-folder"))) << shown->text.toStdString();
}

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
    answerMessageBox(Prompts::dropNumbersButton());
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
        auto numbersAsked = answerMessageBox(Prompts::keepNumbersButton(), [&] {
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
