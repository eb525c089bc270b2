// A working folder that holds whatever someone put there: an archive
// unpacked from elsewhere, a shared folder. Links, planted databases, odd
// names: the program never writes outside the folder, never runs SQL it
// did not write, never hangs and never locks the user out, and uses a
// file name exactly as given or refuses it.

#include "Child.h"
#include "Fixtures.h"
#include "Peer.h"
#include "TableFiles.h"
#include "operations/Operations.h"
#include "platform/FileSystem.h"
#include "store/Schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>

using fixtures::ChlistBuilder;
using fixtures::FreeSpace;
using fixtures::WorkDir;
using peer::Peer;
using tablefiles::plantSql;

namespace {

QByteArray smallList()
{
    return ChlistBuilder()
        .satellite(0, 301, "B")
        .satellite(1, 300, "A")
        .channel(300, true, "b")
        .channel(301, true, "x")
        .channel(300, true, "a")
        .bytes();
}

// Every entry under `folder`: its kind, where a link points, a file's bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0)
            continue;
        QByteArray what;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(native.constData(), target, sizeof target);
            what = "link -> " + QByteArray(target, n > 0 ? int(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            what = "folder";
        } else if (S_ISREG(st.st_mode)) {
            what = "file " + fixtures::readFile(path).toHex();
        } else {
            what = "other";
        }
        entries.insert(QDir(folder).relativeFilePath(path), what);
    }
    return entries;
}

// A folder beside the working folder that nothing may write to.
class Outside {
public:
    QString path(const QString &name) const { return dir_.filePath(name); }
    QMap<QString, QByteArray> now() const { return snapshot(dir_.path()); }

private:
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/outside-XXXXXX")};
};

void symlinkTo(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

const QString kRefused = QStringLiteral("сейчас использует другая копия этой программы");

// What a folder may hold under the name an earlier version kept its lock
// under: the lock never follows, writes, truncates or removes any of it.
struct LockCase {
    const char *what;
    std::function<void(const WorkDir &, const Outside &)> plant;
};

void PrintTo(const LockCase &c, std::ostream *os)
{
    *os << c.what;
}

class PlantedLockName : public ::testing::TestWithParam<LockCase> {};

} // namespace

TEST_P(PlantedLockName, IsNeverFollowedWrittenOrRemoved)
{
    WorkDir dir;
    Outside outside;
    fixtures::writeFile(outside.path("small.txt"), QByteArray("a user's note\n"));
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    GetParam().plant(dir, outside);
    const QMap<QString, QByteArray> outsideBefore = outside.now();
    const QByteArray lockBefore = snapshot(dir.path("")).value(QStringLiteral("velmora-numerate.lock"));

    {
        ops::Session s;
        ops::importFile(s, dir.path("f1.chl"));
        // The folder is held all the same, and the other process is told
        // which one holds it.
        Peer other;
        const QString refused = other.ask("open");
        EXPECT_TRUE(refused.contains(kRefused)) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("(процесс %1)").arg(::getpid()))) << refused.toStdString();
        s.table1.first();
        ops::selectSatellite(s);
        ops::numberChannels(s);
        ops::exportFile(s, dir.path("out.chl"));
    }
    EXPECT_EQ(outside.now(), outsideBefore);
    EXPECT_EQ(snapshot(dir.path("")).value(QStringLiteral("velmora-numerate.lock")), lockBefore);
    // And the next run works.
    Peer next;
    EXPECT_EQ(next.ask("import " + dir.path("f1.chl")), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    HostileFolder, PlantedLockName,
    ::testing::Values(
        LockCase{"a link to a small file elsewhere",
                 [](const WorkDir &dir, const Outside &out) {
                     symlinkTo(out.path("small.txt"), dir.path("velmora-numerate.lock"));
                 }},
        LockCase{"a dangling link to a name elsewhere",
                 [](const WorkDir &dir, const Outside &out) {
                     symlinkTo(out.path("created-by-the-lock"), dir.path("velmora-numerate.lock"));
                 }},
        LockCase{"a user's small file",
                 [](const WorkDir &dir, const Outside &) {
                     fixtures::writeFile(dir.path("velmora-numerate.lock"), QByteArray("1\n"));
                 }},
        LockCase{"an empty file",
                 [](const WorkDir &dir, const Outside &) {
                     fixtures::writeFile(dir.path("velmora-numerate.lock"), QByteArray());
                 }},
        LockCase{"a folder", [](const WorkDir &dir,
                                const Outside &) { ASSERT_TRUE(QDir(dir.path("")).mkdir("velmora-numerate.lock")); }},
        LockCase{"a named pipe", [](const WorkDir &dir, const Outside &) {
                     ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("velmora-numerate.lock")).constData(), 0600), 0);
                 }}));

namespace {

// A hot rollback journal beside `database` whose end names `superJournal`:
// rolling it back, SQLite deletes that file when no journal it lists needs
// it any more.
void plantHotJournal(const QString &database, const QByteArray &superJournal)
{
    plantSql(database, "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine');");
    QByteArray journal(512, '\0');
    const char magic[] = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
    journal.replace(0, 8, QByteArray(magic, 8));
    const auto be32 = [](std::uint32_t v) {
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    journal.replace(16, 4, be32(1));    // pages in the database
    journal.replace(20, 4, be32(512));  // sector size
    journal.replace(24, 4, be32(4096)); // page size
    std::uint32_t sum = 0;
    for (const char c : superJournal)
        sum += std::uint32_t(std::int32_t(static_cast<signed char>(c)));
    journal += be32(1073741824 / 4096 + 1) + superJournal + be32(std::uint32_t(superJournal.size())) + be32(sum)
               + QByteArray(magic, 8);
    fixtures::writeFile(database + QStringLiteral("-journal"), journal);
}

// The channel table as the previous version kept it, with the records in
// its rows: what an Import of the current version moves to CHDATA.
const char *const kEarlierChannelTable =
    "CREATE TABLE CHBASE ( ID INTEGER, Stat REAL, SatNo REAL, ChNo REAL, ChName TEXT, ChKey TEXT, Data BLOB);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
    " INSERT INTO CHBASE SELECT i, 1, 300, NULL, 'c' || i, 'C' || i, randomblob(521) FROM n;";

// What the start said, what the Import said and what it told besides, in
// a child process that may take no longer than `seconds`: SQL planted in a
// file that ran would hang it (a regression fails instead of hanging).
struct Outcome {
    bool timedOut = false;
    QString openError, importError, notice;
};

// The user the tests take for another one when run as root; nothing when
// they cannot be another user.
const passwd *otherUser()
{
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

// Gives `path` to `user`.
void giveTo(const passwd *user, const QString &path)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid), 0) << path.toStdString();
}

// What `body` says, run in a child process (as `asUser` when given) that may
// take no longer than `seconds`; nothing when it did not finish in time.
std::optional<QString> childSays(const std::function<QString()> &body, unsigned seconds = 60,
                                 const passwd *asUser = nullptr)
{
    int channel[2];
    if (pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(channel[0]);
        if (asUser && (::setgroups(0, nullptr) != 0 || ::setgid(asUser->pw_gid) != 0 || ::setuid(asUser->pw_uid) != 0))
            std::_Exit(97);
        alarm(seconds);
        const QByteArray out = body().toUtf8();
        (void)!::write(channel[1], out.constData(), size_t(out.size()));
        std::_Exit(0);
    }
    ::close(channel[1]);
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, int(n));
    ::close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the child failed with status %1").arg(status);
    return QString::fromUtf8(got);
}

Outcome startAndImport(const QString &list, unsigned seconds = 60, const passwd *asUser = nullptr)
{
    const std::optional<QString> said = childSays(
        [&] {
            QString openError, importError, notice;
            {
                ops::Session s;
                openError = fixtures::errorOf([&] {
                    s.table1.open();
                    s.table2.open();
                });
            }
            {
                ops::Session s;
                importError = fixtures::errorOf([&] { ops::importFile(s, list); });
                notice = s.notice;
            }
            return openError + QChar(0x1F) + importError + QChar(0x1F) + notice;
        },
        seconds, asUser);
    Outcome outcome;
    outcome.timedOut = !said;
    const QStringList parts = said ? said->split(QChar(0x1F)) : QStringList();
    if (parts.size() == 3) {
        outcome.openError = parts[0];
        outcome.importError = parts[1];
        outcome.notice = parts[2];
    } else if (said) {
        outcome.importError = *said;
    }
    return outcome;
}

struct PlantCase {
    const char *what;
    const char *file; // the table file that is not the program's
    std::function<void(const WorkDir &, const Outside &)> plant;
};

void PrintTo(const PlantCase &c, std::ostream *os)
{
    *os << c.what;
}

// The program's own channel table with its journal, log or log index
// (`suffix`) a link to a file outside the folder.
PlantCase companionLink(const char *what, const char *suffix)
{
    return {what, "CHBASE.DB", [suffix](const WorkDir &dir, const Outside &out) {
                plantSql(dir.path("CHBASE.DB"), "CREATE TABLE CHBASE ( ID INTEGER, Stat REAL, SatNo REAL,"
                                                " ChNo REAL, ChName TEXT, ChKey TEXT);");
                fixtures::writeFile(out.path("companion"), QByteArray(32768, 'c'));
                symlinkTo(out.path("companion"), dir.path("CHBASE.DB") + QLatin1String(suffix));
            }};
}

// The program's own tables beside a file (`suffix`) that is a second name
// of a file outside the folder, or (no suffix) a table file that is one:
// what the engine writes there (the log index as soon as the channel table
// is opened) would change that file.
PlantCase hardLink(const char *what, const char *table, const char *suffix)
{
    return {what, table, [table, suffix](const WorkDir &dir, const Outside &out) {
                const QString file = dir.path(QString::fromLatin1(table));
                if (*suffix) {
                    ops::Session s;
                    ops::importFile(s, dir.path("f1.chl"));
                }
                fixtures::writeFile(out.path("victim"), QByteArray(*suffix ? 32768 : 0, 'v'));
                ASSERT_EQ(::link(QFile::encodeName(out.path("victim")).constData(),
                                 QFile::encodeName(file + QLatin1String(suffix)).constData()),
                          0);
            }};
}

// The program's own table with itself or a file beside it (`suffix`)
// another user's, who could change it under the tables.
PlantCase otherUsers(const char *what, const char *suffix)
{
    return {what, "CHBASE.DB", [suffix](const WorkDir &dir, const Outside &) {
                const passwd *other = otherUser();
                if (!other)
                    GTEST_SKIP() << "needs root, to give a file to another user";
                {
                    ops::Session s;
                    ops::importFile(s, dir.path("f1.chl"));
                }
                const QString file = dir.path("CHBASE.DB") + QLatin1String(suffix);
                if (!QFile::exists(file))
                    fixtures::writeFile(file, QByteArray(32768, '\0'));
                giveTo(other, file);
            }};
}

class PlantedTableFile : public ::testing::TestWithParam<PlantCase> {};

} // namespace

// Whatever the file holds, the first start names it and says how to repair
// it; an Import sets it aside exactly as it was (a link as the link), makes
// the tables afresh and works; nothing outside the folder changes; nothing
// planted runs.
TEST_P(PlantedTableFile, IsSetAsideUntouchedBeforeAnythingRuns)
{
    const PlantCase &c = GetParam();
    WorkDir dir;
    Outside outside;
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    c.plant(dir, outside);
    if (IsSkipped())
        return;
    const QMap<QString, QByteArray> outsideBefore = outside.now();
    const QMap<QString, QByteArray> folderBefore = snapshot(dir.path(""));

    const Outcome outcome = startAndImport(dir.path("f1.chl"));
    ASSERT_FALSE(outcome.timedOut) << "the planted SQL ran";

    const QString file = QString::fromLatin1(c.file);
    EXPECT_TRUE(outcome.openError.contains(file)) << outcome.openError.toStdString();
    EXPECT_TRUE(outcome.openError.contains(QStringLiteral("Откройте файл каналов (chlist.chl) заново")))
        << outcome.openError.toStdString();
    EXPECT_EQ(outcome.importError, QString());
    EXPECT_TRUE(outcome.notice.contains(file + QStringLiteral(" была повреждена или создана не этой программой")))
        << outcome.notice.toStdString();

    EXPECT_EQ(outside.now(), outsideBefore);
    // The file (with its journals) is under its new name as it was.
    const QMap<QString, QByteArray> folderAfter = snapshot(dir.path(""));
    QStringList setAside;
    for (const QString &name : folderAfter.keys())
        if (name.startsWith(file + QStringLiteral(".damaged-")))
            setAside << name;
    ASSERT_FALSE(setAside.isEmpty());
    for (const QString &name : setAside) {
        QString companion;
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            if (name.endsWith(QLatin1String(suffix)))
                companion = QLatin1String(suffix);
        // A log index holds nothing of its own: the engine rebuilds it
        // from the log whenever a connection opens the file first.
        if (companion != QLatin1String("-shm")) {
            EXPECT_EQ(folderAfter.value(name), folderBefore.value(file + companion)) << name.toStdString();
        }
    }
    // Fresh tables that hold the list.
    const tablefiles::State state = tablefiles::state(dir.path(""));
    EXPECT_EQ(state.chIntegrity, "ok");
    EXPECT_EQ(state.satIntegrity, "ok");
    EXPECT_TRUE(state.channels.startsWith("3:")) << state;
}

INSTANTIATE_TEST_SUITE_P(
    HostileFolder, PlantedTableFile,
    ::testing::Values(
        // Its trigger joins the channel table with itself four times: it
        // would run for hours when the records are moved at open.
        PlantCase{"an earlier layout with a trigger that runs for hours", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("CHBASE.DB"),
                               (QByteArray(kEarlierChannelTable)
                                + "CREATE TABLE CHDATA (ID INTEGER PRIMARY KEY, Data BLOB);"
                                  "CREATE TRIGGER slow AFTER INSERT ON CHDATA BEGIN"
                                  " SELECT count(*) FROM CHBASE a, CHBASE b, CHBASE c, CHBASE d; END;")
                                   .constData());
                  }},
        // Its trigger would fill the disk with blobs.
        PlantCase{"an earlier layout with a trigger that writes blobs", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("CHBASE.DB"), (QByteArray(kEarlierChannelTable)
                                                       + "CREATE TABLE junk (b BLOB);"
                                                         "CREATE TABLE CHDATA (ID INTEGER PRIMARY KEY, Data BLOB);"
                                                         "CREATE TRIGGER fill AFTER INSERT ON CHDATA BEGIN"
                                                         " INSERT INTO junk VALUES (zeroblob(100000)); END;")
                                                          .constData());
                  }},
        PlantCase{"the current layout with a trigger of another's", "SATNAME.db",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("SATNAME.db"),
                               "CREATE TABLE SATNAME (ID INTEGER PRIMARY KEY, SatName TEXT, SatNo REAL, SatKey TEXT);"
                               "CREATE TABLE log (t TEXT);"
                               "CREATE TRIGGER again AFTER INSERT ON SATNAME BEGIN"
                               " INSERT INTO log VALUES (NEW.SatName); END;");
                  }},
        PlantCase{
            "an index of another's", "CHBASE.DB",
            [](const WorkDir &dir, const Outside &) {
                plantSql(dir.path("CHBASE.DB"),
                         "CREATE TABLE CHBASE ( ID INTEGER, Stat REAL, SatNo REAL, ChNo REAL, ChName TEXT, ChKey TEXT);"
                         "CREATE INDEX odd ON CHBASE(length(ChName));");
            }},
        PlantCase{"a column check of another's", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("CHBASE.DB"),
                               "CREATE TABLE CHBASE ( ID INTEGER, Stat REAL, SatNo REAL, ChNo REAL CHECK (ChNo < 5),"
                               " ChName TEXT, ChKey TEXT);");
                  }},
        PlantCase{"a view named CHBASE", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("CHBASE.DB"), "CREATE VIEW CHBASE AS SELECT 1 AS ID;");
                  }},
        PlantCase{"a view named SATNAME", "SATNAME.db",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("SATNAME.db"), "CREATE VIEW SATNAME AS SELECT 1 AS ID;");
                  }},
        PlantCase{"a view named CHBASE_load", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("CHBASE.DB"), "CREATE VIEW CHBASE_load AS SELECT 1 AS ID;");
                  }},
        PlantCase{"a view named CHDATA_load", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("CHBASE.DB"), "CREATE VIEW CHDATA_load AS SELECT 1 AS ID;");
                  }},
        PlantCase{"a link to another program's database in WAL mode", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &out) {
                      plantSql(
                          out.path("their.db"),
                          "PRAGMA journal_mode=WAL; CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine');");
                      symlinkTo(out.path("their.db"), dir.path("CHBASE.DB"));
                  }},
        PlantCase{"a link to a good satellite table elsewhere", "SATNAME.db",
                  [](const WorkDir &dir, const Outside &out) {
                      plantSql(out.path("SATNAME.db"),
                               "CREATE TABLE SATNAME (ID INTEGER PRIMARY KEY, SatName TEXT, SatNo REAL, SatKey TEXT);");
                      symlinkTo(out.path("SATNAME.db"), dir.path("SATNAME.db"));
                  }},
        PlantCase{"a dangling link", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &out) {
                      symlinkTo(out.path("made-by-the-program"), dir.path("CHBASE.DB"));
                  }},
        companionLink("a journal that is a link", "-journal"),
        // Closing the connection that refused it must not write the log
        // into the file (and delete the log) before it is set aside.
        PlantCase{"another program's database with commits in its log", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      sqlite3 *db = nullptr;
                      ASSERT_EQ(sqlite3_open(dir.path("CHBASE.DB").toUtf8().constData(), &db), SQLITE_OK);
                      sqlite3_exec(db,
                                   "PRAGMA page_size=16384; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                   "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine');",
                                   nullptr, nullptr, nullptr);
                      sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                      sqlite3_close(db);
                      ASSERT_GT(QFileInfo(dir.path("CHBASE.DB-wal")).size(), 0);
                  }},
        PlantCase{"another program's database in WAL mode under the channel table's name", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(
                          dir.path("CHBASE.DB"),
                          "PRAGMA journal_mode=WAL; CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine');");
                  }},
        companionLink("a log that is a link", "-wal"), companionLink("a log index that is a link", "-shm"),
        hardLink("a log index that is a hard link", "CHBASE.DB", "-shm"),
        hardLink("a log that is a hard link", "CHBASE.DB", "-wal"),
        hardLink("a journal that is a hard link", "CHBASE.DB", "-journal"),
        hardLink("the satellite table's journal a hard link", "SATNAME.db", "-journal"),
        hardLink("the satellite table's log index a hard link", "SATNAME.db", "-shm"),
        hardLink("an empty table file that is a hard link", "CHBASE.DB", ""),
        otherUsers("a table file of another user", ""), otherUsers("a log index of another user", "-shm"),
        PlantCase{"another program's database in WAL mode", "SATNAME.db",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(
                          dir.path("SATNAME.db"),
                          "PRAGMA journal_mode=WAL; CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine');");
                  }},
        // Found by fuzz_tables: a trigger's name stored as a blob reads as
        // the program's own, but DROP TABLE leaves such a trigger behind,
        // and every Import failed on it.
        PlantCase{"the program's tables with a trigger name stored as a blob", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("CHBASE.DB"),
                               (store::channelTableDef().createSql()
                                + "PRAGMA writable_schema=ON; UPDATE sqlite_master SET name = CAST(name AS BLOB)"
                                  " WHERE name = 'CHBASE_data_delete';")
                                   .toUtf8()
                                   .constData());
                  }},
        // Also found by fuzz_tables: an "unsupported file format" refused
        // every Import instead of being set aside.
        PlantCase{"a schema format this engine does not know", "SATNAME.db",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("SATNAME.db"), store::satelliteTableDef()
                                                           .createSql()
                                                           .replace(QStringLiteral("sat."), QStringLiteral("main."))
                                                           .toUtf8()
                                                           .constData());
                      QFile file(dir.path("SATNAME.db"));
                      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                      file.seek(47); // the schema format number, big-endian at 44
                      file.write("\x09", 1);
                  }},
        // Rolled back, such a journal would have SQLite delete the file it
        // names: outside the folder, or the user's own list in it.
        PlantCase{"a journal naming a file outside the folder", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &out) {
                      fixtures::writeFile(out.path("notes.txt"), "the user's notes");
                      plantHotJournal(dir.path("CHBASE.DB"), QFile::encodeName(out.path("notes.txt")));
                  }},
        PlantCase{"a journal naming the list in the folder", "SATNAME.db",
                  [](const WorkDir &dir, const Outside &) {
                      plantHotJournal(dir.path("SATNAME.db"), QFile::encodeName(dir.path("f1.chl")));
                  }},
        // Found by fuzz_tables: a file whose text is UTF-16 cannot be
        // attached beside one in UTF-8, and every Import failed on it.
        PlantCase{"another program's database with its text in UTF-16", "SATNAME.db",
                  [](const WorkDir &dir, const Outside &) {
                      plantSql(dir.path("SATNAME.db"), "PRAGMA encoding='UTF-16le'; CREATE TABLE notes (t TEXT);");
                  }},
        PlantCase{"a named pipe", "CHBASE.DB",
                  [](const WorkDir &dir, const Outside &) {
                      ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("CHBASE.DB")).constData(), 0600), 0);
                  }},
        PlantCase{"a folder", "SATNAME.db",
                  [](const WorkDir &dir, const Outside &) { ASSERT_TRUE(QDir(dir.path("")).mkdir("SATNAME.db")); }}));

namespace {

QByteArray longList(int channels)
{
    ChlistBuilder list;
    list.satellite(0, 300, "Big");
    for (int i = 0; i < channels; ++i)
        list.channel(300, true, "ch" + QByteArray::number(i));
    return list.bytes();
}

} // namespace

// Space is counted as the disk holds it: a table file that looks huge but
// is sparse does not block an Import (PlantedTables has one that really
// takes the space).
TEST(HostileFolder, FreeSpaceCountsWhatTheTablesReallyTake)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    {
        ops::Session s;
        ops::importFile(s, dir.path("f1.chl"));
    }
    // 200 GB to look at, a few blocks on the disk.
    ASSERT_EQ(::truncate(QFile::encodeName(dir.path("CHBASE.DB")).constData(), 200LL * 1024 * 1024 * 1024), 0);
    {
        FreeSpace some(64LL * 1024 * 1024);
        platform::ScopedFileSystem use(some);
        ops::Session s;
        EXPECT_EQ(fixtures::errorOf([&] { ops::importFile(s, dir.path("f1.chl")); }), QString());
    }
    EXPECT_EQ(tablefiles::state(dir.path("")).chIntegrity, "ok");
}

// A process that died in the middle of an Import of a long list leaves
// the channel table swollen with pages never committed, and their journal
// hot. The next Import rolls that back before it counts the space, so a
// disk that the dead Import filled does not refuse every later one.
TEST(HostileFolder, AHotJournalIsRolledBackBeforeTheSpaceIsCounted)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    fixtures::writeFile(dir.path("long.chl"), longList(60000));
    {
        ops::Session s;
        ops::importFile(s, dir.path("f1.chl"));
    }
    const tablefiles::State before = tablefiles::state(dir.path(""));
    const child::Result died = child::run([&] {
        ops::Session s;
        ops::importFile(s, dir.path("long.chl"), [](qint64 done, qint64 total) {
            if (done > total / 10 * 9)
                std::_Exit(7); // dies with the transaction open
        });
        return 0;
    });
    ASSERT_EQ(died.exitCode, 7);
    ASSERT_TRUE(QFile::exists(dir.path("CHBASE.DB-journal")));
    ASSERT_GT(QFileInfo(dir.path("CHBASE.DB")).size(), 16 * 1024 * 1024) << "swollen by the dead Import";

    FreeSpace some(8LL * 1024 * 1024);
    platform::ScopedFileSystem use(some);
    ops::Session s;
    EXPECT_EQ(fixtures::errorOf([&] { ops::importFile(s, dir.path("f1.chl")); }), QString());
    EXPECT_EQ(tablefiles::state(dir.path("")), before);
    EXPECT_FALSE(QFile::exists(dir.path("CHBASE.DB-journal")));
}

// The folder deleted under a running program: the message names it.
TEST(HostileFolder, AWorkingFolderDeletedWhileRunningIsNamed)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    ASSERT_TRUE(QDir(dir.path("")).mkdir("gone"));
    const QString gone = QDir(dir.path("gone")).canonicalPath();
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir(dir.path("")).rmdir("gone"));
    QString importMessage, openMessage;
    {
        ops::Session s;
        importMessage = fixtures::errorOf([&] { ops::importFile(s, dir.path("f1.chl")); });
        openMessage = fixtures::errorOf([&] { s.table2.open(); });
    }
    QDir::setCurrent(dir.path(""));
    for (const QString &message : {importMessage, openMessage}) {
        EXPECT_TRUE(
            message.contains(QStringLiteral("Текущая папка программы %1 удалена").arg(QDir::toNativeSeparators(gone))))
            << message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/CHBASE.DB")));
}

// A working folder whose name is not UTF-8: its name as text leads to
// another folder (here one named with the replacement character), where
// nothing may be written. The program says why it cannot work there.
TEST(HostileFolder, AWorkingFolderNamedInLatin1IsToldNotMissed)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    const QByteArray parent = QFile::encodeName(dir.path(""));
    ASSERT_EQ(::mkdir((parent + "/caf\xE9").constData(), 0700), 0);
    ASSERT_EQ(::mkdir((parent + "/caf\xEF\xBF\xBD").constData(), 0700), 0);
    ASSERT_EQ(::chdir((parent + "/caf\xE9").constData()), 0);
    QString message;
    {
        ops::Session s;
        message = fixtures::errorOf([&] { ops::importFile(s, dir.path("f1.chl")); });
    }
    ASSERT_EQ(::chdir(parent.constData()), 0);
    EXPECT_TRUE(message.contains(QStringLiteral("не в кодировке UTF-8"))) << message.toStdString();
    EXPECT_EQ(snapshot(QFile::decodeName(parent + "/caf\xEF\xBF\xBD")), (QMap<QString, QByteArray>()));
    ::rmdir((parent + "/caf\xE9").constData());
}

namespace {

// The working folder as another user (the test's second user) meets it
// after someone else worked there, or as a folder they may not read.
struct UserCase {
    const char *what;
    // Run as root; the folder is the user's own unless `shared`.
    std::function<void(const WorkDir &, const passwd *user)> plant;
    bool shared;      // a sticky folder for everyone, root's, like /tmp
    mode_t mode;      // the folder's mode
    bool works;       // the user's Import goes through
    const char *says; // what the notice (when it works) or the error holds
};

void PrintTo(const UserCase &c, std::ostream *os)
{
    *os << c.what;
}

void importAsRoot(const WorkDir &dir)
{
    ops::Session s;
    ops::importFile(s, dir.path("f1.chl"));
}

class AnotherUsersFiles : public ::testing::TestWithParam<UserCase> {};

} // namespace

// Files another user left (root's, after a run with sudo) never lock the
// user out with a disk error: in the user's own folder they are set aside,
// naming the file and its owner; where they cannot be moved the run is
// refused with that message and nothing changes.
TEST_P(AnotherUsersFiles, AreSetAsideOrRefusedByName)
{
    const UserCase &c = GetParam();
    const passwd *user = otherUser();
    if (!user)
        GTEST_SKIP() << "needs root, to run as a second user";
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    c.plant(dir, user);
    if (!c.shared)
        giveTo(user, dir.path(""));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path("")).constData(), c.mode), 0);
    const QMap<QString, QByteArray> before = snapshot(dir.path(""));

    const Outcome outcome = startAndImport(dir.path("f1.chl"), 60, user);
    ASSERT_FALSE(outcome.timedOut);
    for (const QString &said : {outcome.openError, outcome.importError, outcome.notice}) {
        EXPECT_FALSE(said.contains(QStringLiteral("disk I/O error"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("readonly database"))) << said.toStdString();
    }
    if (c.works) {
        EXPECT_EQ(outcome.importError, QString());
        EXPECT_TRUE(outcome.notice.contains(QString::fromUtf8(c.says))) << outcome.notice.toStdString();
        const tablefiles::State state = tablefiles::state(dir.path(""));
        EXPECT_EQ(state.chIntegrity, "ok");
        EXPECT_TRUE(state.channels.startsWith("3:")) << state;
    } else {
        EXPECT_TRUE(outcome.importError.contains(QString::fromUtf8(c.says))) << outcome.importError.toStdString();
        EXPECT_EQ(snapshot(dir.path("")), before) << "nothing changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostileFolder, AnotherUsersFiles,
    ::testing::Values(UserCase{"the tables root left in the user's folder",
                               [](const WorkDir &dir, const passwd *) { importAsRoot(dir); }, false, 0700, true,
                               "принадлежит пользователю root"},
                      UserCase{"only a log index of root's",
                               [](const WorkDir &dir, const passwd *) {
                                   fixtures::writeFile(dir.path("CHBASE.DB-shm"), QByteArray(32768, '\0'));
                               },
                               false, 0700, true, "файл CHBASE.DB-shm принадлежит пользователю root"},
                      UserCase{"the user's own log index, read-only",
                               [](const WorkDir &dir, const passwd *user) {
                                   importAsRoot(dir);
                                   for (const char *name : {"CHBASE.DB", "SATNAME.db"})
                                       giveTo(user, dir.path(name));
                                   fixtures::writeFile(dir.path("CHBASE.DB-shm"), QByteArray(32768, '\0'));
                                   giveTo(user, dir.path("CHBASE.DB-shm"));
                                   ASSERT_EQ(::chmod(QFile::encodeName(dir.path("CHBASE.DB-shm")).constData(), 0444),
                                             0);
                               },
                               false, 0700, true, "файл CHBASE.DB-shm закрыт для записи"},
                      UserCase{"root's tables in a shared sticky folder",
                               [](const WorkDir &dir, const passwd *) { importAsRoot(dir); }, true, 01777, false,
                               "открыта для записи всем пользователям"},
                      UserCase{"root's tables in root's folder the user may enter",
                               [](const WorkDir &dir, const passwd *) { importAsRoot(dir); }, true, 0755, false,
                               "не удалось отложить повреждённый файл"},
                      UserCase{"a folder the user may not read", [](const WorkDir &, const passwd *) {}, false, 0300,
                               false, "не удаётся открыть, чтобы закрепить её за этой программой"}));

// A save into a folder the user may write to but not read: said what is
// missing, nothing left there.
TEST(HostileFolder, AnOutputFolderThatCannotBeReadIsToldWhy)
{
    const passwd *user = otherUser();
    if (!user)
        GTEST_SKIP() << "needs root, to run as a second user";
    WorkDir dir;
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    ASSERT_TRUE(QDir(dir.path("")).mkdir("drop"));
    for (const char *name : {"", "f1.chl", "drop"})
        giveTo(user, dir.path(QString::fromLatin1(name)));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path("drop")).constData(), 0300), 0);
    const std::optional<QString> said = childSays(
        [&] {
            ops::Session s;
            ops::importFile(s, dir.path("f1.chl"));
            return fixtures::errorOf([&] { ops::exportFile(s, dir.path("drop/out.chl")); });
        },
        60, user);
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(said->startsWith(QStringLiteral("Cannot create file %1").arg(dir.path("drop/out.chl"))))
        << said->toStdString();
    EXPECT_TRUE(said->contains(QStringLiteral("нет права на чтение"))) << said->toStdString();
    EXPECT_TRUE(QDir(dir.path("drop")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Who holds the folder is named as what it is: another program is not
// taken for another copy of this one.
TEST(HostileFolder, AFolderHeldByAnotherProgramIsToldAsSuch)
{
    WorkDir dir;
    QProcess holder;
    holder.start(QStringLiteral("flock"), {dir.path(""), QStringLiteral("sleep"), QStringLiteral("30")});
    if (!holder.waitForStarted())
        GTEST_SKIP() << "no flock program";
    QString message;
    for (int attempt = 0; attempt < 100 && !message.contains(QStringLiteral("процесс")); ++attempt) {
        QThread::msleep(50);
        ops::Session s;
        message = fixtures::errorOf([&] { s.table2.open(); });
    }
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(message.contains(QStringLiteral("сейчас держит другая программа ("))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("копия этой программы"))) << message.toStdString();
}

// A link planted as the log of a channel table that is not there: only the
// link moved, and the notice says just that.
TEST(HostileFolder, ALinkBesideAMissingTableIsNamedAsWhatMoved)
{
    WorkDir dir;
    Outside outside;
    fixtures::writeFile(dir.path("f1.chl"), smallList());
    symlinkTo(outside.path("nowhere"), dir.path("CHBASE.DB-wal"));
    ops::Session s;
    EXPECT_EQ(fixtures::errorOf([&] { ops::importFile(s, dir.path("f1.chl")); }), QString());
    EXPECT_TRUE(s.notice.contains(QStringLiteral("Рядом с рабочей таблицей CHBASE.DB, которой в папке не было")))
        << s.notice.toStdString();
    const QStringList moved =
        QDir(dir.path("")).entryList({"CHBASE.DB.damaged-*"}, QDir::System | QDir::Files | QDir::Hidden);
    ASSERT_EQ(moved.size(), 1) << moved.join(u' ').toStdString();
    EXPECT_TRUE(moved.constFirst().endsWith(QStringLiteral("-wal")));
    EXPECT_TRUE(s.notice.contains(moved.constFirst())) << s.notice.toStdString();
    EXPECT_FALSE(s.notice.contains(QStringLiteral("Файл отложен"))) << s.notice.toStdString();
}
