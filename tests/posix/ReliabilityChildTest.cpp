// Processes killed during Import, Numbering and Export, an export that
// fails part-way at a file size limit, and a huge file within bounded
// memory: each in a child process (Child.h) that is killed with SIGKILL,
// limited by setrlimit or measured by getrusage.

#include "Child.h"
#include "Fixtures.h"
#include "ReliabilityTables.h"
#include "bench/Generator.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>

using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::WorkDir;
using reliability::query;
using reliability::smallFile;
using reliability::Tables;
using reliability::tables;
using namespace std::chrono_literals;

namespace {

// Callers run this through child::run, so the session has ended with its process before the parent
// reads the tables.
int importIn(const QString &file)
{
    ops::Session s;
    ops::importFile(s, file);
    return 0;
}

} // namespace

// The limit is set in a child, where it can't cap the test program's own writes. The child
// compares the message itself and answers with its exit code; the parent then checks what is on
// disk.
TEST(Reliability, ExportFailingPartWayKeepsTheOldFile)
{
    WorkDir dir;
    const QByteArray input = smallFile();
    fixtures::writeFile(dir.path("chlist.chl"), input);
    const QByteArray old(20000, 'o'); // larger than any limit below
    fixtures::writeFile(dir.path("target.chl"), old);
    ASSERT_EQ(child::run([&] { return importIn(dir.path("chlist.chl")); }).exitCode, 0);

    const qsizetype header = qsizetype(chlist::kHeaderSize);
    // The limits fall before the first byte, inside the header, right at its end, just past it,
    // among the records and one byte short of the whole file, where all but the last byte fit.
    for (const qsizetype limit :
         {qsizetype(0), qsizetype(100), header, header + 1, header + 521 * 2 + 7, input.size() - 1}) {
        const child::Result result = child::run([&] {
            ops::Session s;
            ops::importFile(s, dir.path("chlist.chl"));
            // A first read makes the channel table's log index (32 KB), so
            // that the limit meets the target's writes alone.
            s.table2.open();
            s.table2.maximum(QStringLiteral("ChNo"));
            // Set after the import, whose writes to the tables would otherwise meet the limit too.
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
        // The pattern also matches longer names that begin with target.chl, so a backup or
        // part-written file of such a name would show.
        EXPECT_EQ(QDir(dir.path("")).entryList({"target.chl*"}, QDir::Files), QStringList{"target.chl"}) << limit;
    }
}

// Both complete states are recorded first, and then each killed import must leave exactly one of
// them.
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
        // Both tables must match the same state: new satellites with old channels is neither old
        // nor new, and fails.
        const bool isOld = now.satellites == old.satellites && now.channels == old.channels;
        const bool isNew = now.satellites == fresh.satellites && now.channels == fresh.channels;
        EXPECT_TRUE(isOld || isNew) << "killed after " << delay.count()
                                    << " ms: " << now.satellites.left(40).toStdString() << " / "
                                    << now.channels.toStdString();
        // An import that got through before the kill leaves the new tables. Without putting the
        // old ones back, the next round would start from new tables and could not show a change.
        if (isNew) {
            ASSERT_EQ(child::run([&] { return importIn(dir.path("old.chl")); }).exitCode, 0);
        }
    }
    // Later kills may come after the import has ended, so three of the eight are enough.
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
        // count(ChNo) skips NULLs, so after this reset 0 means that no row was numbered and the
        // row count that all were; with 20000 rows, 7000 would be a half-done transaction.
        query(dir.path("CHBASE.DB"), "UPDATE CHBASE SET ChNo = NULL");
        // The result isn't looked at: a numbering that ends before its kill leaves every row
        // numbered, which is allowed as well.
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
                  // The reference comes from the same steps as in the killed children, but left to
                  // finish, so a whole new target must equal it byte for byte.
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
        // The extra 600 ms leave time for import and numbering before the exports. If a slow
        // machine needs longer, the target is still the old list, which passes too.
        const child::Result result = child::run(
            [&] {
                ops::Session s;
                ops::importFile(s, dir.path("chlist.chl"));
                s.table2.open();
                ops::numberChannels(s);
                // Killed at several points of this export.
                for (;;)
                    ops::exportFile(s, dir.path("target.chl"));
                // Not reached; it gives the lambda its int return type.
                return 0;
            },
            delay + 600ms);
        killed += result.killed;
        const QByteArray now = fixtures::readFile(dir.path("target.chl"));
        EXPECT_TRUE(now == old || now == reference) << delay.count() << " ms: " << now.size() << " bytes";
    }
    // The export loop has no end of its own, so a child that was not killed must have stopped on
    // an error.
    EXPECT_EQ(killed, 6);
}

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
        // This gives the peak and not the current size, so memory freed before the call still
        // counts; Linux reports it in kilobytes.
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
        // Only the input's copy is changed: the exported record must hold 0xFFFF by itself, since
        // nothing numbered the channels between import and export.
        fixtures::putU16(a, chlist::kRecordChNo, 0xFFFF);
        ASSERT_EQ(a, b) << "record " << i;
    }
}
