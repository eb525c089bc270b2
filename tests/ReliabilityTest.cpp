// Faults and crashes lose nothing: exports that fail part-way, processes
// killed during Import, Numbering and Export, table files that are locked,
// read-only or foreign, and bad channel list files.

#include "../bench/Generator.h"
#include "Fixtures.h"
#include "operations/FileError.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

// Child processes killed or limited, and another user: POSIX only (see
// posix_core_tests in CMakeLists.txt).
#ifndef _WIN32
#include "Child.h"

#include <pwd.h>
#endif

using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::WorkDir;
using namespace std::chrono_literals;

namespace {

// One answer of a query on a table file, opened read-write so that a hot
// journal left by a killed process is rolled back first, as any later user
// of the file would.
QString query(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    QString result;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            QStringList rows;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            result = rows.join(QLatin1Char(','));
        } else {
            result = QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

QByteArray smallFile()
{
    return ChlistBuilder()
        .satellite(0, 300, "OldA")
        .satellite(1, 301, "OldB")
        .channel(300, true, "one")
        .channel(301, true, "two")
        .channel(300, false, "three")
        .bytes();
}

int importIn(const QString &file)
{
    ops::Session s;
    ops::importFile(s, file);
    return 0;
}

// The state of both tables, in a few words that tell imports apart.
struct Tables {
    QString satellites, channels;
};

Tables tables(const WorkDir &dir)
{
    EXPECT_EQ(query(dir.path("SATNAME.db"), "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(query(dir.path("CHBASE.DB"), "PRAGMA integrity_check"), QStringLiteral("ok"));
    return {query(dir.path("SATNAME.db"), "SELECT count(*) || ':' || group_concat(SatName, '/') FROM SATNAME"),
            query(dir.path("CHBASE.DB"),
                  "SELECT count(*) || ':' || coalesce(sum(length(Data)), 0) FROM CHBASE LEFT JOIN CHDATA USING (ID)")};
}

} // namespace

#ifndef _WIN32
TEST(Reliability, ExportFailingPartWayKeepsTheOldFile)
{
    WorkDir dir;
    const QByteArray input = smallFile();
    fixtures::writeFile(dir.path("chlist.chl"), input);
    const QByteArray old(20000, 'o'); // larger than any limit below
    fixtures::writeFile(dir.path("target.chl"), old);
    ASSERT_EQ(child::run([&] { return importIn(dir.path("chlist.chl")); }).exitCode, 0);

    const qsizetype header = qsizetype(chlist::kHeaderSize);
    for (const qsizetype limit :
         {qsizetype(0), qsizetype(100), header, header + 1, header + 521 * 2 + 7, input.size() - 1}) {
        const child::Result result = child::run([&] {
            ops::Session s;
            ops::importFile(s, dir.path("chlist.chl"));
            // A first read makes the channel table's log index (32 KB), so
            // that the limit meets the target's writes alone.
            s.table2.open();
            s.table2.maximum(QStringLiteral("ChNo"));
            child::limitFileSize(rlim_t(limit));
            const QString message = errorOf([&] { ops::exportFile(s, dir.path("target.chl")); });
            // The reason is the real one, in Russian: the file grew too large.
            return message
                           == QStringLiteral("Не удалось записать файл %1: %2")
                                  .arg(QDir::toNativeSeparators(dir.path("target.chl")), store::reasonForErrno(EFBIG))
                       ? 0
                       : 1;
        });
        EXPECT_EQ(result.exitCode, 0) << "a clear error naming the file and the reason, at limit " << limit;
        EXPECT_EQ(fixtures::readFile(dir.path("target.chl")), old) << limit;
        EXPECT_EQ(QDir(dir.path("")).entryList({"target.chl*"}, QDir::Files), QStringList{"target.chl"}) << limit;
    }
}

TEST(Reliability, KilledImportLeavesEitherOldOrNewTables)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("old.chl"), smallFile());
    {
        QFile big(dir.path("new.chl"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        bench::generateChannelList(30000, [&](const QByteArray &bytes) { big.write(bytes); });
    }
    ASSERT_EQ(child::run([&] { return importIn(dir.path("new.chl")); }).exitCode, 0);
    const Tables fresh = tables(dir);
    ASSERT_EQ(child::run([&] { return importIn(dir.path("old.chl")); }).exitCode, 0);
    const Tables old = tables(dir);
    ASSERT_NE(old.channels, fresh.channels);

    int killed = 0;
    for (const auto delay : {0ms, 5ms, 30ms, 80ms, 150ms, 250ms, 400ms, 700ms}) {
        const child::Result result = child::run([&] { return importIn(dir.path("new.chl")); }, delay);
        killed += result.killed;
        const Tables now = tables(dir);
        const bool isOld = now.satellites == old.satellites && now.channels == old.channels;
        const bool isNew = now.satellites == fresh.satellites && now.channels == fresh.channels;
        EXPECT_TRUE(isOld || isNew) << "killed after " << delay.count()
                                    << " ms: " << now.satellites.left(40).toStdString() << " / "
                                    << now.channels.toStdString();
        if (isNew) {
            ASSERT_EQ(child::run([&] { return importIn(dir.path("old.chl")); }).exitCode, 0);
        }
    }
    EXPECT_GT(killed, 2) << "the kills must land during the import";
}

TEST(Reliability, KilledNumberingAndExportLoseNothing)
{
    WorkDir dir;
    {
        QFile big(dir.path("chlist.chl"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        bench::generateChannelList(20000, [&](const QByteArray &bytes) { big.write(bytes); });
    }
    ASSERT_EQ(child::run([&] { return importIn(dir.path("chlist.chl")); }).exitCode, 0);
    const QString rows = query(dir.path("CHBASE.DB"), "SELECT count(*) FROM CHBASE");

    // Numbering every row (no satellite selected) is one transaction.
    for (const auto delay : {0ms, 10ms, 40ms, 100ms, 200ms}) {
        query(dir.path("CHBASE.DB"), "UPDATE CHBASE SET ChNo = NULL");
        child::run(
            [&] {
                ops::Session s;
                s.table2.open();
                ops::numberChannels(s);
                return 0;
            },
            delay);
        const QString numbered = query(dir.path("CHBASE.DB"), "SELECT count(ChNo) FROM CHBASE");
        EXPECT_TRUE(numbered == QStringLiteral("0") || numbered == rows)
            << delay.count() << " ms: " << numbered.toStdString();
        EXPECT_EQ(query(dir.path("CHBASE.DB"), "PRAGMA integrity_check"), QStringLiteral("ok"));
    }

    // Export: the target is the old file or the whole new one.
    ASSERT_EQ(child::run([&] {
                  ops::Session s;
                  ops::importFile(s, dir.path("chlist.chl"));
                  s.table2.open();
                  ops::numberChannels(s);
                  ops::exportFile(s, dir.path("reference.chl"));
                  return 0;
              }).exitCode,
              0);
    const QByteArray reference = fixtures::readFile(dir.path("reference.chl"));
    const QByteArray old("the old list");
    int killed = 0;
    for (const auto delay : {0ms, 3ms, 10ms, 25ms, 50ms, 100ms}) {
        fixtures::writeFile(dir.path("target.chl"), old);
        const child::Result result = child::run(
            [&] {
                ops::Session s;
                ops::importFile(s, dir.path("chlist.chl"));
                s.table2.open();
                ops::numberChannels(s);
                // Killed at several points of this export.
                for (;;)
                    ops::exportFile(s, dir.path("target.chl"));
                return 0;
            },
            delay + 600ms);
        killed += result.killed;
        const QByteArray now = fixtures::readFile(dir.path("target.chl"));
        EXPECT_TRUE(now == old || now == reference) << delay.count() << " ms: " << now.size() << " bytes";
    }
    EXPECT_EQ(killed, 6);
}
#endif

TEST(Reliability, TableFiles)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), smallFile());

    // Missing files are created.
    std::optional<ops::Session> s(std::in_place);
    ops::importFile(*s, dir.path("chlist.chl"));
    EXPECT_TRUE(QFile::exists(dir.path("CHBASE.DB")));
    EXPECT_TRUE(QFile::exists(dir.path("SATNAME.db")));

    // Locked by another process: a clear error after a bounded wait, and
    // the next try works once the lock is gone.
    fixtures::ShellLock holder(dir.path("SATNAME.db"));
    const auto started = std::chrono::steady_clock::now();
    const QString message = errorOf([&] { ops::importFile(*s, dir.path("chlist.chl")); });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(message.contains(QStringLiteral("locked"))) << message.toStdString();
    EXPECT_EQ(fixtures::errorCodeOf([&] { ops::importFile(*s, dir.path("chlist.chl")); }), SQLITE_BUSY);
    EXPECT_LT(waited, 10s);
    holder.release();
    ops::importFile(*s, dir.path("chlist.chl"));
    EXPECT_EQ(s->table1.recordCount(), 2);

#ifndef _WIN32
    // Read-only files: as root, modes do not bind, so a child process drops
    // to another user, for whom they are another user's files in a folder
    // it may not change: a clear error naming the file and its owner, and
    // the tables keep their rows. In a folder of one's own, they are set
    // aside and made afresh, naming the file that could not be written.
    // This process lets the working folder go first.
    s.reset();
    const child::Result readOnly = child::run([&] {
        QFile::setPermissions(dir.path("CHBASE.DB"),
                              QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        QFile::setPermissions(dir.path("SATNAME.db"),
                              QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        const bool asAnotherUser = geteuid() == 0;
        if (asAnotherUser) {
            QFile::setPermissions(dir.path(""),
                                  QFile::permissions(dir.path("")) | QFileDevice::ReadOther | QFileDevice::ExeOther);
            const passwd *nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                return 3;
        }
        ops::Session other;
        const QString text = errorOf([&] { ops::importFile(other, dir.path("chlist.chl")); });
        std::fprintf(stderr, "read-only tables: %s%s\n", qPrintable(text), qPrintable(other.notice));
        if (!asAnotherUser)
            return text.isEmpty() && other.notice.contains(QStringLiteral("закрыт для записи")) ? 0 : 1;
        return text.startsWith(QStringLiteral("Table")) && text.contains(QStringLiteral("не удалось отложить"))
                       && text.contains(QStringLiteral("принадлежит пользователю root"))
                   ? 0
                   : 1;
    });
    EXPECT_EQ(readOnly.exitCode, 0);
#else
    // Mode bits and another user are POSIX's: Windows keeps the rest.
    s.reset();
#endif
    QFile::setPermissions(dir.path("CHBASE.DB"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(dir.path("SATNAME.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(tables(dir).satellites, QStringLiteral("2:OldA/OldB"));
}

TEST(Reliability, BadChannelListFiles)
{
    ChlistBuilder allSlots;
    for (std::size_t k = 0; k < chlist::kSlotCount; ++k)
        allSlots.satellite(k, std::uint16_t(256 + k), "S");
    struct Case {
        const char *what;
        QByteArray bytes;
        int satellites;
        int channels;
    };
    const QByteArray sample = smallFile();
    const Case cases[] = {
        {"empty", QByteArray(), 0, 0},
        {"shorter than the header", sample.left(150), 1, 0}, // slot 0 is whole, slot 1 is cut off
        {"exactly the header", sample.left(qsizetype(chlist::kHeaderSize)), 2, 0},
        {"a partial last record", sample.left(sample.size() - 300), 2, 3},
        {"names without a NUL",
         ChlistBuilder()
             .satellite(103, 300, QByteArray(60, 'n'), false)
             .channel(300, true, QByteArray(600, 'c'))
             .bytes(),
         1, 1},
        {"bytes windows-1251 leaves undefined",
         ChlistBuilder().satellite(0, 300, "\x98\x98").channel(300, true, "a\x98z").bytes(), 1, 1},
        {"every slot in use", allSlots.bytes(), 104, 0},
        {"numbers at the edges",
         ChlistBuilder()
             .satellite(0, 255, "below")
             .satellite(1, 256, "first")
             .satellite(2, 511, "last")
             .satellite(3, 512, "above")
             .bytes(),
         2, 0},
        {"channels of unknown satellites",
         ChlistBuilder().satellite(0, 300, "A").channel(0, true, "zero").channel(65535, true, "max").bytes(), 1, 2},
    };
    for (const Case &c : cases) {
        WorkDir dir;
        fixtures::writeFile(dir.path("in.chl"), c.bytes);
        ops::Session s;
        ops::importFile(s, dir.path("in.chl"));
        EXPECT_EQ(s.table1.recordCount(), c.satellites) << c.what;
        EXPECT_EQ(s.table2.recordCount(), c.channels) << c.what;
        ops::exportFile(s, dir.path("out.chl"));
        EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(c.bytes, {})), "")
            << c.what;
    }
}

#ifndef _WIN32
TEST(Reliability, HugeFileImportsAndExportsInBoundedMemory)
{
    if (qEnvironmentVariableIsSet("NUMERATE_SKIP_HUGE"))
        GTEST_SKIP() << "NUMERATE_SKIP_HUGE is set";
    WorkDir dir;
    constexpr int kChannels = 400000; // about 208 MB
    {
        QFile big(dir.path("huge.chl"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        bench::generateChannelList(kChannels, [&](const QByteArray &bytes) { big.write(bytes); });
    }
    const qint64 size = QFileInfo(dir.path("huge.chl")).size();
    ASSERT_GT(size, 200LL * 1000 * 1000);
    const child::Result result = child::run([&] {
        ops::Session s;
        ops::importFile(s, dir.path("huge.chl"));
        ops::exportFile(s, dir.path("out.chl"));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
#if defined(__SANITIZE_ADDRESS__)
        return 0; // AddressSanitizer keeps freed memory in quarantine: no bound to check
#else
        return usage.ru_maxrss / 1024 < 200 ? 0 : 1; // MB, while the file is over 200 MB
#endif
    });
    EXPECT_EQ(result.exitCode, 0) << "peak memory must stay well below the file's size";
    QFile in(dir.path("huge.chl")), out(dir.path("out.chl"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    ASSERT_EQ(out.size(), size);
    // Unnumbered: every record's number bytes are 0xFF 0xFF, all else equal.
    QByteArray a = in.read(qint64(chlist::kHeaderSize)), b = out.read(qint64(chlist::kHeaderSize));
    ASSERT_EQ(a, b);
    for (int i = 0; i < kChannels; ++i) {
        a = in.read(qint64(chlist::kRecordSize));
        b = out.read(qint64(chlist::kRecordSize));
        fixtures::putU16(a, chlist::kRecordChNo, 0xFFFF);
        ASSERT_EQ(a, b) << "record " << i;
    }
}
#endif
