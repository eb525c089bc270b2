// Working table files that another program wrote beside or into: a log
// planted next to them, a table file that takes the disk's space. The
// tables read as they were, are set aside as damaged, or the message names
// the file.

#include "Fixtures.h"
#include "TableFiles.h"
#include "operations/Operations.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using fixtures::WorkDir;
using tablefiles::plantSql;

// A log and a log index planted beside the program's own tables: junk is
// not taken for commits, and the tables read as they were; another
// database's log is read as damage to the channel table, which the next
// Import sets aside (with the log) and makes afresh.
TEST(PlantedTables, ALogIsJunkOrDamage)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), fixtures::sampleFile());
    {
        ops::Session s;
        ops::importFile(s, dir.path("f1.chl"));
    }
    const tablefiles::State before = tablefiles::state(dir.path(""));
    ASSERT_FALSE(QFile::exists(dir.path("CHBASE.DB-wal"))) << "the log goes when the tables close";
    auto plantLog = [&](const QByteArray &log) {
        fixtures::writeFile(dir.path("CHBASE.DB-wal"), log);
        fixtures::writeFile(dir.path("CHBASE.DB-shm"), QByteArray(32768, '\xff'));
    };

    plantLog(QByteArray(40000, 'w'));
    {
        ops::Session s;
        s.table1.open();
        s.table1.first();
        ops::selectSatellite(s);
        EXPECT_EQ(tablefiles::state(dir.path("")), before);
        ops::numberChannels(s);
        EXPECT_EQ(tablefiles::state(dir.path("")).chIntegrity, "ok");
    }

    QTemporaryDir other; // not the working folder
    const QString their = other.filePath(QStringLiteral("their.db"));
    plantSql(their, "PRAGMA journal_mode=WAL; CREATE TABLE notes (t TEXT);");
    {
        // Another database's log with a commit in it, taken while its
        // connection is still open.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(their.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0; INSERT INTO notes VALUES ('mine');", nullptr, nullptr, nullptr);
        const QByteArray theirLog = fixtures::readFile(their + QStringLiteral("-wal"));
        sqlite3_close(db);
        ASSERT_FALSE(theirLog.isEmpty());
        plantLog(theirLog);
    }
    ops::Session s;
    const QString refused = fixtures::errorOf([&] { s.table2.open(); });
    EXPECT_TRUE(refused.contains(QStringLiteral("CHBASE.DB"))) << refused.toStdString();
    EXPECT_EQ(fixtures::errorOf([&] { ops::importFile(s, dir.path("f1.chl")); }), QString());
    EXPECT_TRUE(s.notice.contains(QStringLiteral("CHBASE.DB"))) << s.notice.toStdString();
    EXPECT_EQ(tablefiles::state(dir.path("")), before);
    EXPECT_EQ(QDir(dir.path("")).entryList({"CHBASE.DB.damaged-*-wal"}, QDir::Files).size(), 1) << "set aside with it";
}

// A table file that really takes the space an Import needs is named in
// the message, with how much it takes.
TEST(PlantedTables, AFileThatTakesTheSpaceIsNamed)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), fixtures::sampleFile());
    {
        ops::Session s;
        ops::importFile(s, dir.path("f1.chl"));
    }
    // 40 MB written and freed: the file keeps them.
    plantSql(dir.path("CHBASE.DB"),
             "CREATE TABLE IF NOT EXISTS CHDATA (ID INTEGER PRIMARY KEY, Data BLOB);"
             "INSERT INTO CHDATA VALUES (1000, randomblob(40000000)); DELETE FROM CHDATA WHERE ID = 1000;");
    fixtures::FreeSpace some(30LL * 1024 * 1024);
    platform::ScopedFileSystem use(some);
    ops::Session s;
    const QString message = fixtures::errorOf([&] { ops::importFile(s, dir.path("f1.chl")); });
    EXPECT_TRUE(message.contains(QStringLiteral("CHBASE.DB занимает 39 МБ"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dir.path("f1.chl")))) << message.toStdString();
}
