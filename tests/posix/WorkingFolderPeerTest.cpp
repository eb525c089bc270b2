// Two processes on one working folder (two windows, or the command line and
// a window, started in the same current directory) never mix their lists:
// the first one to use the tables keeps the folder until it ends, the
// second is told so and changes nothing. The second process is a fork of
// this one (Peer.h), and a killed holder is one killed by a signal.

#include "Fixtures.h"
#include "Peer.h"
#include "TableFiles.h"
#include "WorkingFolderLists.h"
#include "operations/Operations.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using fixtures::WorkDir;
using peer::Peer;
using workingfolder::listOne;
using workingfolder::listOneNumbered;
using workingfolder::listTwo;

namespace {

// The name an earlier version kept its lock under: a user's file of that
// name is just a file.
const char *const kLockName = "velmora-numerate.lock";

const QString kRefused = QStringLiteral("сейчас использует другая копия этой программы");

} // namespace

TEST(WorkingFolder, SecondProcessIsRefusedAndTheFirstSavesItsOwnList)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), listOne());
    fixtures::writeFile(dir.path("f2.chl"), listTwo());
    const QString f1 = dir.path("f1.chl"), f2 = dir.path("f2.chl");

    Peer b;
    ASSERT_EQ(b.ask("import " + f1), "ok");
    ASSERT_EQ(b.ask("select 0"), "ok");
    const tablefiles::State imported = tablefiles::state(dir.path(""));

    // A imports another list in the same folder: refused, nothing changed.
    Peer a;
    const QString refused = a.ask("import " + f2);
    EXPECT_TRUE(refused.contains(kRefused)) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QDir::toNativeSeparators(dir.path("")))) << refused.toStdString();
    EXPECT_EQ(tablefiles::state(dir.path("")), imported);

    // B numbers; A tries again between B's Numbering and B's save.
    ASSERT_EQ(b.ask("number"), "ok");
    EXPECT_TRUE(a.ask("import " + f2).contains(kRefused));
    EXPECT_TRUE(a.ask("open").contains(kRefused)) << "A cannot even read the tables";
    ASSERT_EQ(b.ask("export " + dir.path("out.chl")), "ok");
    // B's file: its own header with its own rows, numbered on the right rows.
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), listOneNumbered()), "");

    // Once B has ended, A works.
    b.ask("quit");
    EXPECT_EQ(a.ask("import " + f2), "ok");
    EXPECT_TRUE(tablefiles::state(dir.path("")).satellites.startsWith("1:400.0=Other"));
}

TEST(WorkingFolder, TheCommandLineAndAWindowToo)
{
    // A window that is open in the folder keeps it even while idle; a run
    // of the operations in another process (the command line) is refused,
    // and the window's own list stays whole.
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), listOne());
    fixtures::writeFile(dir.path("f2.chl"), listTwo());
    Peer window;
    ASSERT_EQ(window.ask("import " + dir.path("f1.chl")), "ok");
    {
        Peer command;
        EXPECT_TRUE(command.ask("import " + dir.path("f2.chl")).contains(kRefused));
        EXPECT_TRUE(command.ask("open").contains(kRefused));
    }
    ASSERT_EQ(window.ask("select 0"), "ok");
    ASSERT_EQ(window.ask("number"), "ok");
    ASSERT_EQ(window.ask("export " + dir.path("out.chl")), "ok");
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), listOneNumbered()), "");
}

TEST(WorkingFolder, AKilledHolderLocksNobodyOut)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), listOne());
    fixtures::writeFile(dir.path("f2.chl"), listTwo());
    Peer b;
    ASSERT_EQ(b.ask("import " + dir.path("f1.chl")), "ok");
    b.kill();
    Peer a;
    EXPECT_EQ(a.ask("import " + dir.path("f2.chl")), "ok");
    a.ask("quit");

    // A second session in one process is refused as well: one window per folder.
    ops::Session first;
    first.table2.open();
    ops::Session second;
    EXPECT_TRUE(fixtures::errorOf([&] { second.table2.open(); }).contains(kRefused));
}

TEST(WorkingFolder, AFileOfTheUsersUnderTheLockNameIsNeverChangedOrRemoved)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), listOne());
    // Saved there before the program started...
    fixtures::writeFile(dir.path(kLockName), listTwo());
    {
        ops::Session s;
        ops::importFile(s, dir.path("f1.chl"));
        Peer other;
        EXPECT_TRUE(other.ask("open").contains(kRefused)) << "it still locks the folder";
    }
    EXPECT_EQ(fixtures::readFile(dir.path(kLockName)), listTwo());

    // ...and saved over the lock file while the program runs.
    QFile::remove(dir.path(kLockName));
    {
        ops::Session s;
        ops::importFile(s, dir.path("f1.chl"));
        s.table1.first();
        ops::selectSatellite(s);
        ops::numberChannels(s);
        ops::exportFile(s, dir.path(kLockName));
    }
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path(kLockName)), listOneNumbered()), "");
}
