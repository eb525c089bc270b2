// The working folder's leftovers: super-journals of a killed two-file
// commit. (Two processes on one folder, a killed lock holder and a user's
// file under the lock's name: posix/WorkingFolderPeerTest.cpp.)

#include "Fixtures.h"
#include "TableFiles.h"
#include "WorkingFolderLists.h"
#include "operations/Operations.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h> // mkfifo
#endif

using fixtures::WorkDir;
using workingfolder::listOne;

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
