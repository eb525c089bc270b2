// Two processes on one working folder (two windows, or the command line and
// a window, started in the same current directory) never mix their lists:
// the first one to use the tables keeps the folder until it ends, the
// second is told so and changes nothing. And the folder's leftovers: a lock
// of a killed process and super-journals of a killed two-file commit.

#include "Fixtures.h"
#ifndef _WIN32
#include "Peer.h" // a second process is a fork of this one: POSIX only
#endif
#include "TableFiles.h"
#include "operations/Operations.h"
#include "store/FolderLock.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h> // mkfifo
#endif

using fixtures::ChlistBuilder;
using fixtures::WorkDir;
#ifndef _WIN32
using peer::Peer;
#endif

namespace {

// Satellite "A" (300) is the first row in name order; its active channels
// by name are "a" (record 2) and "b" (record 0).
QByteArray listOne()
{
    return ChlistBuilder()
        .satellite(0, 301, "B")
        .satellite(1, 300, "A")
        .channel(300, true, "b")
        .channel(301, true, "x")
        .channel(300, true, "a")
        .channel(300, false, "c")
        .bytes();
}

QByteArray listOneNumbered()
{
    QByteArray bytes = listOne();
    const std::uint16_t numbers[] = {2, 0xFFFF, 1, 0xFFFF};
    for (std::size_t i = 0; i < 4; ++i)
        fixtures::putU16(bytes, chlist::kHeaderSize + i * chlist::kRecordSize + chlist::kRecordChNo, numbers[i]);
    return bytes;
}

QByteArray listTwo()
{
    ChlistBuilder list;
    list.satellite(0, 400, "Other");
    for (int i = 0; i < 7; ++i)
        list.channel(std::uint16_t(i % 2 ? 400 : 300), i % 3 != 0, "two" + QByteArray::number(i));
    return list.bytes();
}

// The name an earlier version kept its lock under: a user's file of that
// name is just a file.
const char *const kLockName = "velmora-numerate.lock";

const QString kRefused = QStringLiteral("сейчас использует другая копия этой программы");

} // namespace

#ifndef _WIN32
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

#endif

TEST(WorkingFolder, LeftoverSuperJournalsAreRemovedOnlyWhenNothingNamesThem)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), listOne());
    {
        ops::Session s;
        ops::importFile(s, dir.path("f1.chl"));
    }
    const tablefiles::State imported = tablefiles::state(dir.path(""));
    // What a process killed between creating a super-journal and naming it
    // in the tables' journals leaves behind; and one a set-aside journal
    // still names, which must stay with that journal.
    const QString leftover = QStringLiteral("CHBASE.DB-mj0A1B2C9D3");
    const QString named = QStringLiteral("CHBASE.DB-mj4E5F609A7");
    fixtures::writeFile(dir.path(leftover), QDir::toNativeSeparators(dir.path("CHBASE.DB-journal")).toUtf8() + '\0');
    fixtures::writeFile(dir.path(named), QByteArray("x"));
    fixtures::writeFile(dir.path("CHBASE.DB.damaged-20260101-000000-journal"),
                        QByteArray(600, '\0') + dir.path(named).toUtf8() + QByteArray(20, '\0'));
    // Not a super-journal name of SQLite's: left alone.
    fixtures::writeFile(dir.path("CHBASE.DB-mjnotes.txt"), QByteArray("mine"));
#ifndef _WIN32
    // Under a journal's name but no journal: a pipe (reading it would wait
    // for ever) and a link to a table file (a descriptor of it closed here
    // would drop the engine's locks on it). Neither is opened. (POSIX's:
    // Windows has no FIFOs, and QFile::link makes a shortcut there.)
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe-journal")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.path("CHBASE.DB"), dir.path("link-journal")));
#endif

    ops::Session s;
    s.table2.open();
    EXPECT_FALSE(QFile::exists(dir.path(leftover)));
    EXPECT_TRUE(QFile::exists(dir.path(named)));
    EXPECT_TRUE(QFile::exists(dir.path("CHBASE.DB-mjnotes.txt")));
    EXPECT_EQ(tablefiles::state(dir.path("")), imported);
}

#ifndef _WIN32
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
#endif
