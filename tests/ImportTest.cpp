// Import: a small hand-built file read row by row, and the mends that keep
// the tables whole when something goes wrong.

#include "Fixtures.h"
#include "TableWalk.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::WorkDir;

namespace {

// Serves both tables: satellite rows leave stat at 0. The defaulted comparison lets a test check a
// whole table, order included, against one vector.
struct Row {
    QString name;
    qint64 satNo;
    qint64 stat;
    bool operator==(const Row &) const = default;
};

// Must stay in Row's namespace, where GoogleTest finds it by argument-dependent lookup when it
// prints a failed comparison.
[[maybe_unused]] void PrintTo(const Row &row, std::ostream *os)
{
    *os << "{" << row.name.toStdString() << ", " << row.satNo << ", " << row.stat << "}";
}

// Opens the table if needed, then reads it in the order of the given index. The index stays set
// and the table's position moves, so a test that reads a record directly afterwards calls first()
// again.
std::vector<Row> rows(store::Table &t, const QString &nameField, const QString &index)
{
    std::vector<Row> result;
    if (!t.isOpen())
        t.open();
    t.setIndexName(index);
    for (fixtures::Walk w(t); !w.atEnd(); w.next())
        result.push_back({t.asText(nameField), t.asInteger(QStringLiteral("SatNo")),
                          nameField == QStringLiteral("ChName") ? t.asInteger(QStringLiteral("Stat")) : 0});
    return result;
}

std::vector<Row> satellites(ops::Session &s)
{
    return rows(s.table1, QStringLiteral("SatName"), QStringLiteral("SatName_i"));
}

// ID_i gives the channels in the order of their records in the file, which the expected rows rely
// on.
std::vector<Row> channels(ops::Session &s)
{
    return rows(s.table2, QStringLiteral("ChName"), QStringLiteral("ID_i"));
}

// Two satellites (one numbered twice), a skipped slot, active and inactive
// channels, a channel of an unknown satellite and a partial last record whose
// state byte is 0x80 (any non-zero state byte marks an active channel).
QByteArray oddSlotsList()
{
    // The names are split into separate literals because a following 'b' or 'e' would be read as
    // another digit of the hex escape. The raw tail is 15 bytes: 2c 01 is 300 with the low byte
    // first, 80 is the state, and the name starts after eight zero bytes.
    return ChlistBuilder()
        .satellite(0, 300,
                   "Hot\xB7"
                   "bird")
        .satellite(1, 44, "Skipped")
        .satellite(2, 511,
                   "\xC0\xF1\xF2\xF0\xE0\x0A"
                   "extra") // "Астра"
        .satellite(7, 300, "Twin")
        .channel(300, true, "\xC1\xE5\xF2\xE0") // "Бета"
        .channel(511, false, "Alpha")
        .channel(999, true, "Orphan")
        .channel(300, true, QByteArray(40, 'L'))
        .rawTail(QByteArray::fromHex("2c01800000000000000000") + "Tail")
        .bytes();
}

} // namespace

TEST(Import, SmallFileRowByRow)
{
    // Declared before the session so that it is destroyed after it: the session's working tables
    // live in this directory, which is removed at the end.
    WorkDir dir;
    const QByteArray file = oddSlotsList();
    fixtures::writeFile(dir.path("chlist.chl"), file);
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));

    EXPECT_EQ(s.status, ops::kStatusChooseSatellite);
    EXPECT_EQ(*s.keptHeader, file.left(qsizetype(chlist::kHeaderSize)));
    // Rows come by name. Slot 1, numbered 44, gives no row; both satellites numbered 300 are kept;
    // and the names end before the bytes B7 and 0A.
    EXPECT_EQ(satellites(s), (std::vector<Row>{{"Hot", 300, 0}, {"Twin", 300, 0}, {"Астра", 511, 0}}));
    // Orphan stays although no satellite has the number 999, the 40-letter name comes back as 32
    // letters, and the state byte 0x80 is stored as 1.
    EXPECT_EQ(channels(s), (std::vector<Row>{{"Бета", 300, 1},
                                             {"Alpha", 511, 0},
                                             {"Orphan", 999, 1},
                                             {QString(32, QLatin1Char('L')), 300, 1},
                                             {"Tail", 300, 1}}));
    // Data holds each whole record; the partial one is padded with zeros.
    s.table2.first();
    EXPECT_EQ(s.table2.blob(QStringLiteral("Data")),
              file.mid(qsizetype(chlist::kHeaderSize), qsizetype(chlist::kRecordSize)));
    // Four steps from the first record lead to the fifth, the partial one.
    for (int i = 0; i < 4; ++i)
        fixtures::next(s.table2);
    const QByteArray tail = file.mid(qsizetype(chlist::kHeaderSize + 4 * chlist::kRecordSize));
    EXPECT_EQ(s.table2.blob(QStringLiteral("Data")),
              tail + QByteArray(qsizetype(chlist::kRecordSize) - tail.size(), '\0'));
    // Still on the fifth record: its number bytes are zero padding, yet the column holds NULL.
    EXPECT_TRUE(s.table2.isNull(QStringLiteral("ChNo")));
}

TEST(Import, ShortFilesGiveZeroPaddedHeaderAndNoChannels)
{
    const QByteArray full = ChlistBuilder().satellite(0, 300, "A").satellite(100, 301, "B").bytes();
    struct Case {
        const char *what;
        QByteArray bytes;
        std::size_t satellites;
    };
    // At 1000 bytes slot 0 survives, while slot 100 lies in the zero padding and so counts as
    // unused. The full case is exactly a header because the builder was given no channels.
    const Case cases[] = {
        {"empty", QByteArray(), 0}, {"cut before slot 100", full.left(1000), 1}, {"exactly the header", full, 2}};
    for (const Case &c : cases) {
        WorkDir dir;
        fixtures::writeFile(dir.path("f.chl"), c.bytes);
        ops::Session s;
        ops::importFile(s, dir.path("f.chl"));
        EXPECT_EQ(satellites(s).size(), c.satellites) << c.what;
        EXPECT_TRUE(channels(s).empty()) << c.what;
        EXPECT_EQ(s.keptHeader->size(), qsizetype(chlist::kHeaderSize)) << c.what;
        // No case is longer than the header, so the padding length cannot go negative; for the
        // exact header it is 0.
        EXPECT_EQ(*s.keptHeader, c.bytes + QByteArray(qsizetype(chlist::kHeaderSize) - c.bytes.size(), '\0')) << c.what;
    }
}

// A file that looks like no channel list at all (no satellite in use,
// shorter than the header) is asked about before it is imported; Import
// then reads it as any other. A partial record at the end is told after
// the Import.
TEST(Import, OddFilesAreAskedAboutOrTold)
{
    const QByteArray two =
        ChlistBuilder().satellite(0, 300, "A").channel(300, true, "x").channel(300, true, "y").bytes();
    const QByteArray none = ChlistBuilder().channel(300, true, "x").bytes();
    struct Case {
        const char *what;
        QByteArray bytes;
        std::size_t channels;
        QStringList asked; // before the Import; nothing when the file looks like a list
        QStringList told;  // after it; nothing when its length is whole records
    };
    // The lengths check each other: 14608 is the 13466-byte header, two records of 521 bytes and
    // the 100 bytes left over. A partial record still counts as a channel, hence 3. The sizes 1,
    // 2, 6 and 22 cover the Russian forms of the word for bytes, where 22 takes the same form as
    // 2.
    const Case cases[] = {
        {"a channel list", two, 2, {}, {}},
        {"exactly a header", two.left(qsizetype(chlist::kHeaderSize)), 0, {}, {}},
        {"empty",
         QByteArray(),
         0,
         {"нет ни одного спутника", "в нём 0 байт, меньше заголовка файла каналов (13466 байт)"},
         {}},
        {"a 6-byte text", "hello\n", 0, {"нет ни одного спутника", "в нём 6 байт,"}, {}},
        {"a 1-byte file", "h", 0, {"нет ни одного спутника", "в нём 1 байт,"}, {}},
        {"a 2-byte file", "hi", 0, {"нет ни одного спутника", "в нём 2 байта,"}, {}},
        {"a partial last record",
         two + QByteArray(100, 'z'),
         3,
         {},
         {"его длина 14608 байт", "последние 100 байт — неполная запись"}},
        {"a partial record of 22 bytes", two + QByteArray(22, 'z'), 3, {}, {"последние 22 байта — неполная запись"}},
        {"no satellite in use", none, 1, {"нет ни одного спутника"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WorkDir dir;
        fixtures::writeFile(dir.path("f.chl"), c.bytes);
        ops::Session s;
        const QString asked = ops::notAChannelList(s, dir.path("f.chl"));
        if (c.asked.isEmpty()) {
            EXPECT_EQ(asked, QString());
        } else {
            EXPECT_TRUE(asked.startsWith(
                QStringLiteral("Файл %1 не похож на файл каналов").arg(QDir::toNativeSeparators(dir.path("f.chl")))))
                << asked.toStdString();
            for (const QString &part : c.asked)
                EXPECT_TRUE(asked.contains(part)) << asked.toStdString();
            // The reasons are joined by "; ", so two reasons give one separator. This also catches
            // a reason that the case does not list.
            EXPECT_EQ(asked.count(QStringLiteral("; ")), c.asked.size() - 1) << asked.toStdString();
        }
        // Has to be checked before the Import below, which fills the tables.
        EXPECT_FALSE(s.table1.isOpen()) << "asking touches no table";

        ops::importFile(s, dir.path("f.chl"));
        EXPECT_EQ(channels(s).size(), c.channels);
        EXPECT_EQ(s.status, ops::kStatusChooseSatellite);
        if (c.told.isEmpty()) {
            EXPECT_EQ(s.notice, QString());
            continue;
        }
        EXPECT_TRUE(s.notice.startsWith(QStringLiteral("Файл %1 открыт, но похоже, что это не файл каналов")
                                            .arg(QDir::toNativeSeparators(dir.path("f.chl")))))
            << s.notice.toStdString();
        for (const QString &part : c.told)
            EXPECT_TRUE(s.notice.contains(part)) << s.notice.toStdString();
    }
    // A file that cannot be read is no question: Import says why.
    WorkDir dir;
    ops::Session s;
    // An empty answer therefore does not prove that the file can be read, only that there is
    // nothing to ask.
    EXPECT_EQ(ops::notAChannelList(s, dir.path("missing.chl")), QString());
}

TEST(Import, UnreadableFileChangesNothing)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("good.chl"), oddSlotsList());
    QDir().mkdir(dir.path("folder.chl"));
    fixtures::writeFile(dir.path("secret.chl"), oddSlotsList());
    QFile::setPermissions(dir.path("secret.chl"), QFileDevice::Permissions());
    // Tries the file instead of assuming that the permissions hold; where it opens anyway, it is
    // left out of the bad paths. The temporary QFile closes at the end of the statement.
    const bool canReadAnyway = QFile(dir.path("secret.chl")).open(QIODevice::ReadOnly); // root reads everything

    ops::Session s;
    ops::importFile(s, dir.path("good.chl"));
    // A successful Import sets its own status, so this marker shows whether a failed one has
    // touched it.
    s.status = QStringLiteral("before");
    const QByteArray header = *s.keptHeader;

    QStringList bad = {dir.path("missing.chl"), dir.path("folder.chl")};
    if (!canReadAnyway)
        bad << dir.path("secret.chl");
    for (const QString &path : bad) {
        // errorOf gives an empty string when nothing is thrown, so an Import that wrongly succeeds
        // fails the path check too.
        const QString message = errorOf([&] { ops::importFile(s, path); });
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << message.toStdString();
        EXPECT_EQ(s.status, QStringLiteral("before"));
        EXPECT_EQ(*s.keptHeader, header);
        // Three satellites and five channels are what the good file gave; the tables must still
        // hold them after each failure.
        EXPECT_EQ(satellites(s).size(), 3u);
        EXPECT_EQ(channels(s).size(), 5u);
    }
}

TEST(Import, ANewImportReplacesBothTables)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("one.chl"), oddSlotsList());
    // Smaller than the first file in both tables, so any row left from the first Import would show
    // in the comparisons.
    fixtures::writeFile(dir.path("two.chl"),
                        ChlistBuilder().satellite(0, 256, "Only").channel(256, true, "Solo").bytes());
    ops::Session s;
    ops::importFile(s, dir.path("one.chl"));
    ops::importFile(s, dir.path("two.chl"));
    EXPECT_EQ(satellites(s), (std::vector<Row>{{"Only", 256, 0}}));
    EXPECT_EQ(channels(s), (std::vector<Row>{{"Solo", 256, 1}}));
}

TEST(Import, FailureHalfWayLeavesBothTablesAsTheyWere)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("two.chl"),
                        ChlistBuilder().satellite(0, 256, "Only").channel(256, true, "Solo").bytes());
    fixtures::writeFile(dir.path("one.chl"), oddSlotsList());
    ops::Session s;
    ops::importFile(s, dir.path("two.chl"));

    // The third channel row fails, after the satellites and two channels of
    // the new file have gone in.
    int rows = 0;
    // The counter is captured by reference and hides the helper rows() in this test, so the tables
    // are read through satellites() and channels(). The exception is thrown from inside the
    // running Import.
    const auto failThird = [&](qint64, qint64) {
        if (++rows == 3)
            throw store::Error(QStringLiteral("Table2: disk full"), SQLITE_FULL);
    };
    // The error must reach the caller with its text unchanged.
    EXPECT_EQ(errorOf([&] { ops::importFile(s, dir.path("one.chl"), failThird); }),
              QStringLiteral("Table2: disk full"));
    EXPECT_EQ(satellites(s), (std::vector<Row>{{"Only", 256, 0}}));
    EXPECT_EQ(channels(s), (std::vector<Row>{{"Solo", 256, 1}}));
    // The header belongs to the same whole as the tables: if it came from one.chl while the rows
    // came from two.chl, the session would mix two files.
    EXPECT_EQ(*s.keptHeader, fixtures::readFile(dir.path("two.chl")).left(qsizetype(chlist::kHeaderSize)));
    s.table2.first();
    // two.chl has a single record, so everything after its header is that record's data.
    EXPECT_EQ(s.table2.blob(QStringLiteral("Data")),
              fixtures::readFile(dir.path("two.chl")).mid(qsizetype(chlist::kHeaderSize)));

    // Nothing of the failed load is left behind, and the next Import works.
    ops::importFile(s, dir.path("one.chl"));
    // The same file now loads without the failing callback. Exactly 5 shows that the two channels
    // which went in before the failure were not kept and counted again.
    EXPECT_EQ(s.table2.recordCount(), 5);
    // A further Import shows that replacing the rows still works after the failure.
    ops::importFile(s, dir.path("two.chl"));
    EXPECT_EQ(channels(s), (std::vector<Row>{{"Solo", 256, 1}}));
}
