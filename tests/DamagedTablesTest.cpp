// Working table files that are damaged or not this program's: every start
// and every table read says which file is bad and how to repair it, and an
// Import, which replaces both tables anyway, sets the file aside under a
// new name (never deleting it) and works.

#include "Fixtures.h"
#include "TableFiles.h"
#include "TableWalk.h"
#include "operations/Operations.h"
#include "store/Error.h"
#include "store/TableRepair.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::WorkDir;

namespace {

QByteArray oldList()
{
    ChlistBuilder list;
    list.satellite(0, 300, "OldA").satellite(1, 301, "OldB");
    // Enough rows for the channel table to span several pages.
    for (int i = 0; i < 200; ++i)
        list.channel(std::uint16_t(300 + i % 2), true, "old" + QByteArray::number(i));
    return list.bytes();
}

QByteArray newList()
{
    return ChlistBuilder().satellite(0, 256, "New").channel(256, true, "fresh").channel(256, false, "idle").bytes();
}

// Overwrites the page holding the root of `table` with bytes no b-tree page
// can start with.
void corruptRootPage(const QString &file, const char *table)
{
    const int root = tablefiles::query(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'")
                                                 .arg(QLatin1String(table))
                                                 .toUtf8()
                                                 .constData())
                         .toInt();
    ASSERT_GT(root, 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(root - 1) * 16384));
    f.write(QByteArray(16384, char(0x77)));
}

struct Case {
    const char *what;
    const char *file;  // the file made bad
    const char *owner; // the table component named in the message
    std::function<void(const WorkDir &)> damage;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

class DamagedTables : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(DamagedTables, AreNamedAndSetAsideByImport)
{
    const Case &c = GetParam();
    WorkDir dir;
    fixtures::writeFile(dir.path("old.chl"), oldList());
    fixtures::writeFile(dir.path("new.chl"), newList());
    {
        ops::Session s;
        ops::importFile(s, dir.path("old.chl"));
    }
    c.damage(dir);
    const QString bad = dir.path(QLatin1String(c.file));
    const QByteArray damaged = fixtures::readFile(bad);

    // Opening the tables (a satellite selection before any Import, the
    // grids at start) fails for as long as the file is there, with a
    // message that names it and says how to repair it.
    ops::Session s;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString message = errorOf([&] {
            s.table1.open();
            for (fixtures::Walk w(s.table1); !w.atEnd(); w.next())
                s.table1.asText(QStringLiteral("SatName"));
            s.table2.open();
            for (fixtures::Walk w(s.table2); !w.atEnd(); w.next())
                s.table2.blob(QStringLiteral("Data"));
        });
        EXPECT_TRUE(message.startsWith(QLatin1String(c.owner) + QStringLiteral(": "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(bad))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Откройте файл каналов (chlist.chl) заново")))
            << message.toStdString();
        EXPECT_EQ(fixtures::readFile(bad), damaged);
    }

    // Import sets the file aside, tells so, and builds a fresh one.
    ops::importFile(s, dir.path("new.chl"));
    const QStringList asideNames =
        QDir(dir.path("")).entryList({QLatin1String(c.file) + QStringLiteral(".damaged-*")}, QDir::Files);
    ASSERT_EQ(asideNames.size(), 1) << asideNames.join(' ').toStdString();
    EXPECT_EQ(fixtures::readFile(dir.path(asideNames[0])), damaged) << "set aside byte for byte";
    EXPECT_TRUE(s.notice.contains(asideNames[0])) << s.notice.toStdString();
    EXPECT_TRUE(s.notice.contains(QLatin1String(c.file) + QStringLiteral(" была повреждена")))
        << s.notice.toStdString();
    EXPECT_EQ(s.status, ops::kStatusChooseSatellite);
    EXPECT_EQ(s.table1.recordCount(), 1);
    EXPECT_EQ(s.table2.recordCount(), 2);
    const tablefiles::State now = tablefiles::state(dir.path(""));
    EXPECT_EQ(now.satIntegrity, "ok");
    EXPECT_EQ(now.chIntegrity, "ok");
    EXPECT_TRUE(now.satellites.startsWith("1:256.0=New")) << now;
    EXPECT_TRUE(now.channels.startsWith("2:")) << now;

    // The whole job goes on as usual, and a later Import has nothing to say.
    s.table1.first();
    ops::selectSatellite(s);
    ops::numberChannels(s);
    ops::exportFile(s, dir.path("out.chl"));
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")).size(), newList().size());
    ops::importFile(s, dir.path("new.chl"));
    EXPECT_EQ(s.notice, QString());
    EXPECT_EQ(QDir(dir.path("")).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTables,
    ::testing::Values(
        Case{"channels not a database", "CHBASE.DB", "Table2",
             [](const WorkDir &d) { fixtures::writeFile(d.path("CHBASE.DB"), QByteArray(4096, 'x')); }},
        Case{"satellites not a database", "SATNAME.db", "Table1",
             [](const WorkDir &d) { fixtures::writeFile(d.path("SATNAME.db"), QByteArray(4096, 'x')); }},
        Case{"channels corrupt", "CHBASE.DB", "Table2",
             [](const WorkDir &d) { corruptRootPage(d.path("CHBASE.DB"), "CHBASE"); }},
        Case{"satellites corrupt", "SATNAME.db", "Table1",
             [](const WorkDir &d) { corruptRootPage(d.path("SATNAME.db"), "SATNAME"); }},
        // An outside edit that the unique index refuses once it is built
        // again: every start used to fail with "UNIQUE constraint failed".
        Case{"duplicate channel IDs", "CHBASE.DB", "Table2",
             [](const WorkDir &d) {
                 ASSERT_EQ(
                     fixtures::runShell(d.path("CHBASE.DB"),
                                        "DROP INDEX ID_i; INSERT INTO CHBASE (rowid, ID, Stat, SatNo, ChName, ChKey)"
                                        " SELECT rowid + 1000000, ID, Stat, SatNo, ChName, ChKey FROM CHBASE LIMIT 1;"),
                     QString());
             }},
        Case{"channel table of another shape", "CHBASE.DB", "Table2",
             [](const WorkDir &d) {
                 QFile::remove(d.path("CHBASE.DB"));
                 ASSERT_EQ(fixtures::runShell(d.path("CHBASE.DB"), "CREATE TABLE CHBASE (Name TEXT, Number INTEGER);"
                                                                   "INSERT INTO CHBASE VALUES ('kept', 1);"),
                           QString());
             }},
        Case{"another programs database", "SATNAME.db", "Table1",
             [](const WorkDir &d) {
                 QFile::remove(d.path("SATNAME.db"));
                 ASSERT_EQ(fixtures::runShell(d.path("SATNAME.db"),
                                              "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');"),
                           QString());
             }}),
    [](const ::testing::TestParamInfo<Case> &info) {
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(DamagedTables, SetAsideNeverReplacesAFile)
{
    WorkDir dir;
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        fixtures::writeFile(dir.path("CHBASE.DB"), "damaged " + QByteArray::number(i));
        fixtures::writeFile(dir.path("CHBASE.DB-journal"), "journal " + QByteArray::number(i));
        names << store::setAside(dir.path(""), QStringLiteral("CHBASE.DB"), QStringLiteral("Table2"));
    }
    names.removeDuplicates();
    ASSERT_EQ(names.size(), 3) << "each file under a name of its own";
    for (const QString &name : names) {
        const QByteArray content = fixtures::readFile(dir.path(name));
        ASSERT_TRUE(content.startsWith("damaged ")) << name.toStdString();
        // The journal goes with its file, under the matching name.
        EXPECT_EQ(fixtures::readFile(dir.path(name + "-journal")), "journal " + content.mid(8));
    }
    EXPECT_FALSE(QFile::exists(dir.path("CHBASE.DB")));
    EXPECT_FALSE(QFile::exists(dir.path("CHBASE.DB-journal")));
}

// Only the newest three set-aside copies of a table file stay, each with
// the files beside it; older ones go, and nothing else in the folder.
TEST(DamagedTables, OnlyTheNewestThreeSetAsideCopiesAreKept)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("CHBASE.DB.damaged-19990101-000000.txt"), "the user's own");
    fixtures::writeFile(dir.path("SATNAME.db.damaged-19990101-000000"), "the other table's");
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        fixtures::writeFile(dir.path("CHBASE.DB"), "damaged " + QByteArray::number(i));
        fixtures::writeFile(dir.path("CHBASE.DB-wal"), "log " + QByteArray::number(i));
        names << store::setAside(dir.path(""), QStringLiteral("CHBASE.DB"), QStringLiteral("Table2"));
    }
    QStringList left = QDir(dir.path("")).entryList(QDir::Files);
    left.sort();
    QStringList expected{"CHBASE.DB.damaged-19990101-000000.txt", "SATNAME.db.damaged-19990101-000000"};
    for (const QString &name : names.mid(2))
        expected << name << name + "-wal";
    expected.sort();
    EXPECT_EQ(left, expected);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(fixtures::readFile(dir.path(names[i])), "damaged " + QByteArray::number(i));

    // Copies whose names look newer (a clock set back, copies brought from
    // elsewhere) never push out the one just made.
    for (const char *later : {"CHBASE.DB.damaged-20991231-235957", "CHBASE.DB.damaged-20991231-235958",
                              "CHBASE.DB.damaged-20991231-235959"})
        fixtures::writeFile(dir.path(QString::fromLatin1(later)), "later");
    fixtures::writeFile(dir.path("CHBASE.DB"), "the newest");
    const QString newest = store::setAside(dir.path(""), QStringLiteral("CHBASE.DB"), QStringLiteral("Table2"));
    EXPECT_EQ(fixtures::readFile(dir.path(newest)), "the newest");
    EXPECT_EQ(QDir(dir.path("")).entryList({"CHBASE.DB.damaged-2099*"}),
              (QStringList{"CHBASE.DB.damaged-20991231-235958", "CHBASE.DB.damaged-20991231-235959"}));
}

// ANALYZE in the stock shell adds the engine's statistics tables to a
// table file: still the program's file, used as it is.
TEST(DamagedTables, StatisticsTheShellAddsAreAccepted)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("old.chl"), oldList());
    fixtures::writeFile(dir.path("new.chl"), newList());
    {
        ops::Session s;
        ops::importFile(s, dir.path("old.chl"));
    }
    for (const char *file : {"CHBASE.DB", "SATNAME.db"})
        ASSERT_EQ(fixtures::runShell(dir.path(file), QStringLiteral("ANALYZE")), QString()) << file;
    ASSERT_FALSE(tablefiles::query(dir.path("CHBASE.DB"), "SELECT name FROM sqlite_master WHERE name = 'sqlite_stat1'")
                     .isEmpty());
    ops::Session s;
    ops::importFile(s, dir.path("new.chl"));
    EXPECT_EQ(s.notice, QString());
    EXPECT_EQ(s.table2.recordCount(), 2);
    EXPECT_TRUE(QDir(dir.path("")).entryList({"*.damaged-*"}).isEmpty());
}

TEST(DamagedTables, DamageFoundDuringARunIsMendedByTheNextImport)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("old.chl"), oldList());
    fixtures::writeFile(dir.path("new.chl"), newList());
    ops::Session s;
    ops::importFile(s, dir.path("old.chl"));
    ops::importFile(s, dir.path("old.chl"));
    EXPECT_EQ(s.notice, QString());

    // Another program damages the channel file while the window is open
    // (and counts the change, so that this connection reads it afresh).
    corruptRootPage(dir.path("CHBASE.DB"), "CHBASE");
    {
        QFile f(dir.path("CHBASE.DB"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(24));
        f.write(QByteArray("\x7f\x00\x00\x01", 4));
    }
    const QString message = fixtures::errorOf([&] {
        s.table2.open();
        for (fixtures::Walk w(s.table2); !w.atEnd(); w.next())
            s.table2.asText(QStringLiteral("ChName"));
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Table2: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Откройте файл каналов (chlist.chl) заново"))) << message.toStdString();

    ops::importFile(s, dir.path("new.chl"));
    EXPECT_TRUE(s.notice.contains(QStringLiteral("CHBASE.DB.damaged-"))) << s.notice.toStdString();
    EXPECT_EQ(s.table2.recordCount(), 2);
    EXPECT_EQ(tablefiles::state(dir.path("")).chIntegrity, "ok");
}
