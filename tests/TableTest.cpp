// The working tables: orders, the cursor, field rules, errors, and that the
// files stay ordinary SQLite databases.

#include "Fixtures.h"
#include "TableRows.h"
#include "TableWalk.h"
#include "operations/Operations.h"
#include "operations/Session.h"
#include "store/Error.h"

#include <QDir>
#include <QProcess>

#include <functional>
#include <memory>
#include <type_traits>

#include <gtest/gtest.h>
#include <sqlite3.h>

using fixtures::addChannel;
using fixtures::addThreeAndOther;
using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::runShell;
using fixtures::walk;
using fixtures::WorkDir;

namespace {

// Two channels written by the program ("Бета" and "delta"), then another
// client's changes that leave three rows of four without their sort key:
// "Бета" renamed "гамма", and "Альфа" (satellite 300) and "alpha" (400)
// inserted; `more` runs after them, in the same shell.
void leaveRowsWithoutKeys(const WorkDir &dir, const QString &more = QString())
{
    {
        ops::Session s;
        s.table2.open();
        addChannel(s.table2, QStringLiteral("Бета"));
        addChannel(s.table2, QStringLiteral("delta"));
    }
    ASSERT_EQ(runShell(dir.path("CHBASE.DB"),
                       QStringLiteral("UPDATE CHBASE SET ChName = 'гамма' WHERE ChName = 'Бета';"
                                      "INSERT INTO CHBASE (Stat, SatNo, ChName) VALUES (1, 300, 'Альфа');"
                                      "INSERT INTO CHBASE (Stat, SatNo, ChName) VALUES (1, 400, 'alpha');")
                           + more + QStringLiteral("SELECT count(*) FROM CHBASE WHERE ChKey IS NULL")),
              QStringLiteral("3"));
}

// The channel table's file and its log as they are on the disk: a write
// shows in one or the other. They are read by another process, since
// closing a descriptor of the file here would drop the locks the session's
// connection holds on it.
QByteArray channelFilesOnDisk(const WorkDir &dir)
{
    QProcess cat;
    cat.start(QStringLiteral("cat"), {dir.path("CHBASE.DB"), dir.path("CHBASE.DB-wal")});
    cat.waitForFinished();
    return cat.readAllStandardOutput();
}

} // namespace

TEST(Table, NameOrderIgnoresCaseTreatsYoAsYeAndKeepsIdOrderForTies)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    // "ёлка" and "Ёрш" must fall among the Е-names, not before all of them.
    const QStringList inserted = {"ёж", "Яблоко", "bravo", "Ель",    "alpha", "Ёрш", "Ежевика",
                                  "ЁЖ", "ёлка",   "Alpha", "яблоко", "Zulu",  "еж"};
    for (const QString &name : inserted)
        addChannel(s.table2, name);
    EXPECT_EQ(walk(s.table2), (QStringList{"alpha", "Alpha", "bravo", "Zulu", "ёж", "ЁЖ", "еж", "Ежевика", "ёлка",
                                           "Ель", "Ёрш", "Яблоко", "яблоко"}));
    s.table2.setIndexName(QStringLiteral("ID_i"));
    EXPECT_EQ(walk(s.table2), inserted);
}

// The sort key is the name in capitals by Qt's full case mapping, with Ё
// as Е, for every character and for names that mix the common letters with
// characters whose capitals are longer or lie elsewhere.
TEST(Table, SortKeyIsTheFullCaseCapitalWithYoAsYe)
{
    const auto expected = [](const QString &name) { return name.toUpper().replace(QChar(0x0401), QChar(0x0415)); };
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const QString name{QChar(char16_t(c))};
        ASSERT_EQ(store::sortKey(name), expected(name)) << "U+" << std::hex << unsigned(c);
    }
    for (const QString &name :
         {QString(), QStringLiteral("ёлка Ёж ѐ џ"), QStringLiteral("abcß"), QStringLiteral("Straße ТВ"),
          QStringLiteral("µ-Радио"), QStringLiteral("ǆ ﬁ"), QString::fromUcs4(U"Канал \U00010428")})
        EXPECT_EQ(store::sortKey(name), expected(name)) << name.toStdString();
}

TEST(Table, ClosedTableErrorsAndReads)
{
    WorkDir dir;
    ops::Session s;
    const QString closed = QStringLiteral("Table2: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf([&] { s.table2.first(); }), closed);
    EXPECT_EQ(errorOf([&] { fixtures::next(s.table2); }), closed);
    EXPECT_EQ(errorOf([&] { s.table2.edit(); }), closed);
    EXPECT_EQ(errorOf([&] { s.table2.insert(); }), closed);
    // No rows and no current row.
    EXPECT_EQ(s.table2.recordCount(), 0);
    EXPECT_EQ(s.table2.recNo(), -1);
    EXPECT_EQ(s.table2.asInteger(QStringLiteral("ChNo")), 0);
    EXPECT_EQ(s.table2.asText(QStringLiteral("ChNo")), QString());
    EXPECT_EQ(s.table1.asText(QStringLiteral("SatNo")), QString());
    EXPECT_EQ(errorOf([&] { s.table2.asText(QStringLiteral("Nope")); }),
              QStringLiteral("Table2: Field 'Nope' not found"));
}

TEST(Table, NumberReadsRoundHalfToEvenAndPrintShortest)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    struct Case {
        double value;
        std::int64_t integer;
        const char *text;
    };
    const Case cases[] = {{300, 300, "300"},          {2.5, 2, "2.5"}, {3.5, 4, "3.5"},
                          {-2.5, -2, "-2.5"},         {0.1, 0, "0.1"}, {1.0 / 3, 0, "0.333333333333333"},
                          {65534.5, 65534, "65534.5"}};
    for (const Case &c : cases) {
        s.table2.insert();
        s.table2.setText(QStringLiteral("SatNo"), QString::number(c.value, 'g', 17));
        s.table2.post();
        EXPECT_EQ(s.table2.asInteger(QStringLiteral("SatNo")), c.integer) << c.value;
        EXPECT_EQ(s.table2.asText(QStringLiteral("SatNo")), QString::fromLatin1(c.text)) << c.value;
    }
    // An empty field reads as 0 and as empty text.
    addChannel(s.table2, QStringLiteral("x"));
    EXPECT_EQ(s.table2.asInteger(QStringLiteral("ChNo")), 0);
    EXPECT_EQ(s.table2.asText(QStringLiteral("ChNo")), QString());
}

TEST(Table, StringsAreCutTo32Characters)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    addChannel(s.table2, QString(40, QChar(0x0416)));
    EXPECT_EQ(s.table2.asText(QStringLiteral("ChName")), QString(32, QChar(0x0416)));
}

TEST(Table, TypedChannelNumbersOutsideTheFileRangeAreRefused)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    addChannel(s.table2, QStringLiteral("x"));
    // Whole numbers 1 to 65534 only: a fraction would show one number and
    // save another, and 0 is no number (the field is left empty for that).
    for (const char *bad : {"-1", "0", "-0.4", "0.4", "12.5", "65534.5", "65535", "70000", "1e9", "abc"}) {
        s.table2.edit();
        EXPECT_FALSE(errorOf([&] { s.table2.setText(QStringLiteral("ChNo"), QString::fromLatin1(bad)); }).isEmpty())
            << bad;
        s.table2.cancel();
    }
    for (const char *good : {"1", "65534", "12.0", " 7 ", "", "12"}) {
        s.table2.edit();
        s.table2.setText(QStringLiteral("ChNo"), QString::fromLatin1(good));
        s.table2.post();
    }
    EXPECT_EQ(s.table2.asInteger(QStringLiteral("ChNo")), 12);
}

TEST(Table, FilterPositionsOnFirstVisibleRowAndOrderChangeKeepsRecord)
{
    WorkDir dir;
    ops::Session s;
    store::Table &t = s.table2;
    t.open();
    addChannel(t, QStringLiteral("c"), 300, 1);
    addChannel(t, QStringLiteral("a"), 300, 0);
    addChannel(t, QStringLiteral("b"), 300, 1);
    addChannel(t, QStringLiteral("a2"), 301, 1);
    t.setFilter(QStringLiteral("SatNo=300 and Stat=1"));
    EXPECT_EQ(walk(t).size(), 4) << "filtering is still off";
    t.setFiltered(true);
    EXPECT_EQ(t.recNo(), 0);
    EXPECT_EQ(t.asText(QStringLiteral("ChName")), QStringLiteral("b"));
    EXPECT_EQ(walk(t), (QStringList{"b", "c"}));

    // A rejected filter text leaves the previous one in force.
    EXPECT_EQ(errorOf([&] { t.setFilter(QStringLiteral("SatNo= and Stat=1")); }),
              QStringLiteral("Table2: Field 'and' not found"));
    EXPECT_EQ(t.filter(), QStringLiteral("SatNo=300 and Stat=1"));
    EXPECT_EQ(walk(t), (QStringList{"b", "c"}));

    t.first(); // on "b", the third row inserted
    t.setIndexName(QStringLiteral("ID_i"));
    EXPECT_EQ(t.asText(QStringLiteral("ChName")), QStringLiteral("b"));
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(errorOf([&] { t.setIndexName(QStringLiteral("Bogus_i")); }),
              QStringLiteral("Table2: Index 'Bogus_i' not found"));
}

TEST(Table, EmptyWorksOpenOrClosedAndDeleteMovesToNextRow)
{
    WorkDir dir;
    ops::Session s;
    store::Table &t = s.table2;
    t.open();
    for (const char *name : {"a", "b", "c"})
        addChannel(t, QString::fromLatin1(name));
    t.first();
    fixtures::next(t);
    t.deleteRecord();
    EXPECT_EQ(t.asText(QStringLiteral("ChName")), QStringLiteral("c"));
    EXPECT_EQ(walk(t), (QStringList{"a", "c"}));
    t.close();
    t.empty();
    t.open();
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_EQ(t.recNo(), -1);
    EXPECT_EQ(walk(t), QStringList());
}

TEST(Table, FilesAreOrdinarySqliteDatabasesTheShellCanChange)
{
    WorkDir dir;
    {
        ops::Session s;
        s.table1.open();
        s.table1.insert();
        s.table1.setString(QStringLiteral("SatName"), QStringLiteral("Astra"));
        s.table1.setInteger(QStringLiteral("SatNo"), 300);
        s.table1.post();
        s.table2.open();
        addChannel(s.table2, QStringLiteral("Бета"));
    }
    EXPECT_EQ(runShell(dir.path("SATNAME.db"), "SELECT SatName, SatNo FROM SATNAME"), QStringLiteral("Astra|300.0"));
    EXPECT_EQ(runShell(dir.path("CHBASE.DB"), "INSERT INTO CHBASE (Stat, SatNo, ChName) VALUES (1, 300, 'альфа');"
                                              "UPDATE CHBASE SET ChName = 'гамма' WHERE ChName = 'Бета';"
                                              "SELECT count(*) FROM CHBASE"),
              QStringLiteral("2"));
    // Rows written by the shell take their place in name order.
    {
        ops::Session s;
        s.table2.open();
        EXPECT_EQ(walk(s.table2), (QStringList{"альфа", "гамма"}));
        s.table2.first();
        s.table2.edit();
        s.table2.setBlob(QStringLiteral("Data"), QByteArray("\x01\x02"));
        s.table2.post();
    }
    // The records are in CHDATA by ID; a row the shell deletes or renumbers
    // takes its record along.
    EXPECT_EQ(runShell(dir.path("CHBASE.DB"), "SELECT ChName, hex(Data) FROM CHBASE JOIN CHDATA USING (ID)"),
              QStringLiteral("альфа|0102"));
    EXPECT_EQ(runShell(dir.path("CHBASE.DB"), "UPDATE CHBASE SET ID = 40 WHERE ChName = 'альфа';"
                                              "SELECT ID, hex(Data) FROM CHDATA;"
                                              "DELETE FROM CHBASE WHERE ChName = 'альфа';"
                                              "SELECT count(*) FROM CHDATA"),
              QStringLiteral("40|0102\n0"));
}

TEST(Table, LockedTableFileFailsAfterABoundedWait)
{
    WorkDir dir;
    {
        ops::Session s;
        s.table2.open();
    }
    fixtures::ShellLock holder(dir.path("CHBASE.DB"));

    ops::Session s;
    const QString message = errorOf([&] { store::Transaction t(s.db, QStringLiteral("Table1")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Table"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("locked"))) << message.toStdString();

    holder.release();
    store::Transaction t(s.db, QStringLiteral("Table1"));
    t.commit();
}

// A failure of the engine keeps its full result code beside the primary
// one, whether a statement or a script failed; the message stays the
// engine's own text after the table's name.
TEST(Table, EngineErrorsKeepTheExtendedResultCode)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    s.db.exec(QStringLiteral("CREATE TEMP TABLE probe (x UNIQUE); INSERT INTO probe VALUES (1)"),
              QStringLiteral("Table2"));
    const struct {
        const char *name;
        std::function<void()> insertTwice;
    } cases[] = {
        {"statement",
         [&] { s.db.statement(QStringLiteral("INSERT INTO probe VALUES (1)"), QStringLiteral("Table2")).run(); }},
        {"script", [&] { s.db.exec(QStringLiteral("INSERT INTO probe VALUES (1)"), QStringLiteral("Table2")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.insertTwice();
            ADD_FAILURE() << "no error";
        } catch (const store::Error &e) {
            EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
            EXPECT_EQ(e.sqliteCode(), SQLITE_CONSTRAINT);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Table2: UNIQUE constraint failed: probe.x")))
                << e.message().toStdString();
        }
    }
}

// A transaction begins only where none is open; a step that may run inside
// another joins it by name, and then its commit leaves the outcome to the
// outer transaction.
TEST(Table, ATransactionJoinsAnOuterOneOnlyWhenAskedTo)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    const store::TableDef &def = s.table2.def();
    {
        store::Transaction alone = store::Transaction::joinOrBegin(s.db, QStringLiteral("Table2"), def);
        EXPECT_FALSE(alone.joined());
        addChannel(s.table2, QStringLiteral("kept"));
        alone.commit();
    }
    EXPECT_FALSE(s.db.inTransaction());
    {
        store::Transaction outer(s.db, QStringLiteral("Table2"), def);
        EXPECT_EQ(errorOf([&] { store::Transaction inner(s.db, QStringLiteral("Table2"), def); }),
                  QStringLiteral("Table2: a transaction is already open"));
        EXPECT_EQ(errorOf([&] { store::Transaction inner(s.db, QStringLiteral("Table2")); }),
                  QStringLiteral("Table2: a transaction is already open"));
        store::Transaction inner = store::Transaction::joinOrBegin(s.db, QStringLiteral("Table2"), def);
        EXPECT_TRUE(inner.joined());
        addChannel(s.table2, QStringLiteral("rolled back"));
        inner.commit();
        EXPECT_TRUE(s.db.inTransaction()) << "the joined commit ended the outer transaction";
    }
    EXPECT_EQ(runShell(dir.path("CHBASE.DB"), QStringLiteral("SELECT group_concat(ChName) FROM CHBASE")),
              QStringLiteral("kept"));
}

// Another program that merely has the channel table open (the shell,
// idle) keeps its log in use: an Import, which must commit both files as
// one, refuses before it changes anything, and goes through once the other
// program has closed the file.
TEST(Table, ImportWaitsForNoOtherProgramToHaveTheChannelTableOpen)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("a.chl"), ChlistBuilder().satellite(0, 300, "A").channel(300, true, "a").bytes());
    fixtures::writeFile(dir.path("b.chl"), ChlistBuilder().satellite(0, 301, "B").channel(301, true, "b").bytes());
    {
        ops::Session s;
        ops::importFile(s, dir.path("a.chl"));
    }
    fixtures::ShellLock idle(dir.path("CHBASE.DB"), "SELECT count(*) FROM CHBASE;\n");

    ops::Session s;
    const QString message = errorOf([&] { ops::importFile(s, dir.path("b.chl")); });
    EXPECT_TRUE(message.contains(QStringLiteral("locked"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dir.path("CHBASE.DB")))) << message.toStdString();
    EXPECT_EQ(runShell(dir.path("SATNAME.db"), "SELECT SatName FROM SATNAME"), QStringLiteral("A"));

    idle.release();
    EXPECT_EQ(errorOf([&] { ops::importFile(s, dir.path("b.chl")); }), QString());
    EXPECT_EQ(runShell(dir.path("CHBASE.DB"), "SELECT ChName FROM CHBASE"), QStringLiteral("b"));
}

// Counting, walking and showing rows never write, not even when another
// client left rows without their sort key: those rows are placed by name
// all the same, and the next write stores their keys.
TEST(Table, ReadsNeverWriteAndRowsWithoutKeysStillSortByName)
{
    WorkDir dir;
    ASSERT_NO_FATAL_FAILURE(leaveRowsWithoutKeys(dir));
    const QByteArray before = channelFilesOnDisk(dir);

    // A reader holds its lock throughout: a write would have to wait for it.
    fixtures::ShellLock reader(dir.path("CHBASE.DB"), "BEGIN; SELECT count(*) FROM CHBASE;\n");

    ops::Session s;
    s.table2.open();
    EXPECT_EQ(s.table2.recordCount(), 4);
    EXPECT_EQ(s.table2.rowValues(0)[4].toString(), QStringLiteral("alpha"));
    EXPECT_EQ(walk(s.table2), (QStringList{"alpha", "delta", "Альфа", "гамма"}));
    s.table2.setFilter(QStringLiteral("SatNo=300 and Stat=1"));
    s.table2.setFiltered(true);
    EXPECT_EQ(walk(s.table2), (QStringList{"delta", "Альфа", "гамма"}));
    s.table2.setIndexName(QStringLiteral("ID_i"));
    EXPECT_EQ(walk(s.table2), (QStringList{"гамма", "delta", "Альфа"}));
    s.table2.setIndexName(QStringLiteral("ChName_i"));
    EXPECT_EQ(channelFilesOnDisk(dir), before);
    EXPECT_FALSE(QFile::exists(dir.path("CHBASE.DB-journal")));

    reader.release();
    // The next write stores the missing keys, and the order stays.
    s.table2.first();
    s.table2.edit();
    s.table2.setInteger(QStringLiteral("ChNo"), 1);
    s.table2.post();
    EXPECT_EQ(runShell(dir.path("CHBASE.DB"), "SELECT count(*) FROM CHBASE WHERE ChKey IS NULL"), QStringLiteral("0"));
    EXPECT_EQ(walk(s.table2), (QStringList{"delta", "Альфа", "гамма"}));
    EXPECT_EQ(s.table2.asText(QStringLiteral("ChName")), QStringLiteral("гамма"));
}

// A scan reads the rows in one statement, in the order a walk gives: rows
// another client left without their sort key are placed by name there too,
// with their records, and the scan writes nothing.
TEST(Table, ScanPlacesRowsWithoutKeysByNameAsAWalkDoes)
{
    WorkDir dir;
    ASSERT_NO_FATAL_FAILURE(
        leaveRowsWithoutKeys(dir, "INSERT INTO CHDATA (ID, Data) SELECT ID, CAST(ChName AS BLOB) FROM CHBASE;"));
    ASSERT_EQ(runShell(dir.path("SATNAME.db"),
                       "INSERT INTO SATNAME (SatName, SatNo) VALUES ('zeta', 2), ('Beta', 3), ('alpha', 1);"
                       "SELECT count(*) FROM SATNAME WHERE SatKey IS NULL"),
              QStringLiteral("3"));
    const QByteArray channelsBefore = channelFilesOnDisk(dir);
    const QByteArray satellitesBefore = fixtures::readFile(dir.path("SATNAME.db"));

    ops::Session s;
    s.table1.open();
    s.table2.open();
    const auto scanned = [](store::Table &t, const QString &field, bool withData = false) {
        QStringList rows;
        QStringList fields{field};
        if (withData)
            fields << QStringLiteral("Data");
        t.scan(fields, [&](const store::Statement &row) {
            rows << (withData ? row.toText(0) + QLatin1Char('=') + QString::fromUtf8(row.toBlob(1)) : row.toText(0));
        });
        return rows;
    };
    EXPECT_EQ(scanned(s.table1, QStringLiteral("SatName")), (QStringList{"alpha", "Beta", "zeta"}));
    EXPECT_EQ(scanned(s.table2, QStringLiteral("ChName"), true),
              (QStringList{"alpha=alpha", "delta=delta", "Альфа=Альфа", "гамма=гамма"}));
    // On the last row, where a walk ends.
    EXPECT_EQ(s.table2.recNo(), s.table2.recordCount() - 1);
    EXPECT_FALSE(fixtures::next(s.table2));
    s.table2.setFilter(QStringLiteral("SatNo=300 and Stat=1"));
    s.table2.setFiltered(true);
    EXPECT_EQ(scanned(s.table2, QStringLiteral("ChName")), (QStringList{"delta", "Альфа", "гамма"}));
    EXPECT_EQ(scanned(s.table2, QStringLiteral("ChName")), walk(s.table2));
    EXPECT_EQ(channelFilesOnDisk(dir), channelsBefore);
    EXPECT_EQ(fixtures::readFile(dir.path("SATNAME.db")), satellitesBefore);
}

// Numbers are written in place in the order read before: a field that
// would move the rows (the order's or the filter's) or is no number is
// refused, and nothing is written.
TEST(Table, NumberingRefusesAFieldThatMovesTheRowsOrIsNoNumber)
{
    struct Case {
        const char *field;
        const char *filter; // empty: unfiltered
    };
    const Case cases[] = {
        {"ChName", ""},                    // the name order's source
        {"SatNo", "SatNo=300 and Stat=1"}, // the filter's fields
        {"Stat", "SatNo=300 and Stat=1"},
        {"Data", ""}, // a blob
        {"ID", ""},   // the table's own
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        WorkDir dir;
        ops::Session s;
        s.table2.open();
        addChannel(s.table2, QStringLiteral("beta"));
        addChannel(s.table2, QStringLiteral("alpha"));
        if (*c.filter) {
            s.table2.setFilter(QString::fromLatin1(c.filter));
            s.table2.setFiltered(true);
        }
        const QByteArray before = channelFilesOnDisk(dir);
        const auto number = [&] {
            store::Transaction transaction(s.db, s.table2.name(), s.table2.def());
            s.table2.numberRows(QString::fromLatin1(c.field), 7);
            transaction.commit();
        };
        EXPECT_EQ(errorOf(number), QStringLiteral("Table2: Field '%1' cannot be numbered in place").arg(c.field));
        EXPECT_EQ(errorOf([&] {
                      s.table2.setNumbers(QString::fromLatin1(c.field), {1.0, 2.0});
                  }),
                  QStringLiteral("Table2: Field '%1' cannot be numbered in place").arg(c.field));
        EXPECT_EQ(channelFilesOnDisk(dir), before);
        EXPECT_EQ(walk(s.table2), (QStringList{"alpha", "beta"}));
    }
}

// A scan stopped by its visitor's error resets its statement: no read lock
// stays behind to keep another client from writing the file. Both ways of
// reading are stopped: the one statement, and row by row where rows lack
// their sort key.
TEST(Table, AScanStoppedByItsVisitorLeavesTheFileFreeForOthers)
{
    for (const bool keysMissing : {false, true}) {
        SCOPED_TRACE(keysMissing ? "rows without keys" : "every key stored");
        WorkDir dir;
        ops::Session s;
        s.table2.open();
        addChannel(s.table2, QStringLiteral("beta"));
        addChannel(s.table2, QStringLiteral("alpha"));
        if (keysMissing) {
            ASSERT_EQ(runShell(dir.path("CHBASE.DB"), "UPDATE CHBASE SET ChKey = NULL; SELECT changes()"),
                      QStringLiteral("2"));
        }
        s.table2.refresh();
        int seen = 0;
        EXPECT_EQ(errorOf([&] {
                      s.table2.scan({QStringLiteral("ChName"), QStringLiteral("Data")}, [&](const store::Statement &) {
                          ++seen;
                          throw store::Error(QStringLiteral("stopped"));
                      });
                  }),
                  QStringLiteral("stopped"));
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(runShell(dir.path("CHBASE.DB"), "UPDATE CHBASE SET ChNo = 9; SELECT changes()"), QStringLiteral("2"));
    }
}

// A table's parts refer to each other and the database calls back into the
// table after a rollback: a table is never copied, and one that went away
// is not called back (the address sanitizer build sees a call into a freed
// table).
static_assert(!std::is_copy_constructible_v<store::Table> && !std::is_copy_assignable_v<store::Table>);
static_assert(!std::is_copy_constructible_v<store::RowList> && !std::is_copy_assignable_v<store::RowList>);
static_assert(!std::is_copy_constructible_v<store::RowAccess> && !std::is_copy_assignable_v<store::RowAccess>);
static_assert(!std::is_copy_constructible_v<store::EditBuffer> && !std::is_copy_assignable_v<store::EditBuffer>);

TEST(Table, ARollbackCallsBackOnlyTheTablesStillThere)
{
    WorkDir dir;
    store::Database db;
    int calls = 0;
    const std::uint64_t counter = db.onRollback([&] { ++calls; });
    auto gone = std::make_unique<store::Table>(db, store::channelTableDef(), QStringLiteral("Table2"),
                                               QStringLiteral("ChName_i"));
    gone->open();
    store::Table kept(db, store::channelTableDef(), QStringLiteral("Table2"), QStringLiteral("ChName_i"));
    kept.open();
    addChannel(kept, QStringLiteral("alpha"));
    const std::uint64_t generation = kept.dataGeneration();
    gone.reset();
    {
        store::Transaction t(db, QStringLiteral("Table2"));
        kept.first();
        kept.edit();
        kept.setInteger(QStringLiteral("ChNo"), 5);
        kept.post();
    } // rolled back
    EXPECT_EQ(calls, 1);
    EXPECT_GT(kept.dataGeneration(), generation + 1); // the post, then the rollback's invalidation
    kept.first();
    EXPECT_EQ(kept.asInteger(QStringLiteral("ChNo")), 0);
    db.removeRollbackListener(counter);
    db.rollback();
    EXPECT_EQ(calls, 1);
}

// A channel table of another layout (the previous version kept each
// channel record in its row) is not this program's: opening names it, and
// an Import sets it aside as it was and makes the tables afresh.
TEST(Table, TablesOfAnotherLayoutAreSetAsideByImport)
{
    WorkDir dir;
    ASSERT_EQ(
        runShell(
            dir.path("CHBASE.DB"),
            "CREATE TABLE CHBASE (ID INTEGER, Stat REAL, SatNo REAL, ChNo REAL, ChName TEXT, ChKey TEXT, Data BLOB);"
            "CREATE UNIQUE INDEX ID_i ON CHBASE(ID);"
            "INSERT INTO CHBASE VALUES (1, 1, 300, 5, 'beta', 'BETA', X'0102');"
            "SELECT count(*) FROM CHBASE"),
        QStringLiteral("1"));
    const QByteArray before = fixtures::readFile(dir.path("CHBASE.DB"));
    ops::Session s;
    const QString refused = errorOf([&] { s.table2.open(); });
    EXPECT_TRUE(refused.contains(QStringLiteral("таблица CHBASE устроена иначе"))) << refused.toStdString();
    fixtures::writeFile(dir.path("f.chl"), fixtures::sampleFile());
    ops::importFile(s, dir.path("f.chl"));
    EXPECT_TRUE(s.notice.contains(QStringLiteral("CHBASE.DB была повреждена или создана не этой программой")))
        << s.notice.toStdString();
    const QStringList setAside = QDir(dir.path("")).entryList({"CHBASE.DB.damaged-*"});
    ASSERT_EQ(setAside.size(), 1);
    EXPECT_EQ(fixtures::readFile(dir.path(setAside.constFirst())), before);
    EXPECT_EQ(s.table2.recordCount(), 5);
}

// A long list is read a chunk at a time; walks, jumps, posts that move a
// row and filters see the same rows in the same order as a list read at
// once, across chunk boundaries and through runs of equal names.
TEST(Table, LongListsReadInChunksKeepTheirOrderAndPositions)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    struct Expected {
        QString key;
        int id;
        QString name;
        int satNo;
    };
    std::vector<Expected> all;
    {
        store::Transaction t(s.db, QStringLiteral("Table2"));
        for (int i = 1; i <= 1500; ++i) {
            // Long runs of equal names, so that chunks end inside them.
            const QString name = QStringLiteral("name %1").arg(i % 7 == 0 ? i : i % 3);
            addChannel(s.table2, name, i % 2 ? 300 : 400);
            all.push_back({store::sortKey(name), i, name, i % 2 ? 300 : 400});
        }
        t.commit();
    }
    std::sort(all.begin(), all.end(),
              [](const Expected &a, const Expected &b) { return std::tie(a.key, a.id) < std::tie(b.key, b.id); });
    auto expectedNames = [&](int satNo) {
        QStringList names;
        for (const Expected &e : all)
            if (satNo == 0 || e.satNo == satNo)
                names << e.name;
        return names;
    };

    s.table2.setIndexName(QStringLiteral("ID_i"));
    s.table2.setIndexName(QStringLiteral("ChName_i"));
    EXPECT_EQ(s.table2.recordCount(), 1500);
    EXPECT_EQ(walk(s.table2), expectedNames(0));
    // Jumps far ahead and back read what lies between.
    s.table2.moveTo(1400);
    EXPECT_EQ(s.table2.asText(QStringLiteral("ChName")), expectedNames(0)[1400]);
    EXPECT_EQ(s.table2.rowValues(700)[4].toString(), expectedNames(0)[700]);
    EXPECT_EQ(s.table2.rowValues(1499)[4].toString(), expectedNames(0)[1499]);
    EXPECT_TRUE(s.table2.rowValues(1500)[4].isNull());

    // A renamed row far down moves to its new place and stays current.
    s.table2.moveTo(1300);
    const int id = int(s.table2.asInteger(QStringLiteral("ID")));
    s.table2.edit();
    s.table2.setString(QStringLiteral("ChName"), QStringLiteral("name 0a"));
    s.table2.post();
    EXPECT_EQ(s.table2.asInteger(QStringLiteral("ID")), id);
    EXPECT_EQ(s.table2.asText(QStringLiteral("ChName")), QStringLiteral("name 0a"));
    const QStringList names = walk(s.table2);
    const qsizetype at = names.indexOf(QStringLiteral("name 0a"));
    ASSERT_GE(at, 0);
    s.table2.moveTo(int(at));
    EXPECT_EQ(s.table2.asInteger(QStringLiteral("ID")), id);
    for (Expected &e : all)
        if (e.id == id) {
            e.name = QStringLiteral("name 0a");
            e.key = store::sortKey(e.name);
        }
    std::sort(all.begin(), all.end(),
              [](const Expected &a, const Expected &b) { return std::tie(a.key, a.id) < std::tie(b.key, b.id); });
    EXPECT_EQ(names, expectedNames(0));

    // Through a filter, and in ID order.
    s.table2.setFilter(QStringLiteral("SatNo=400 and Stat=1"));
    s.table2.setFiltered(true);
    EXPECT_EQ(s.table2.recordCount(), 750);
    EXPECT_EQ(walk(s.table2), expectedNames(400));
    s.table2.setFiltered(false);
    s.table2.setIndexName(QStringLiteral("ID_i"));
    QStringList byId;
    for (int i = 1; i <= 1500; ++i)
        byId << (i == id ? QStringLiteral("name 0a") : QStringLiteral("name %1").arg(i % 7 == 0 ? i : i % 3));
    EXPECT_EQ(walk(s.table2), byId);
}

// Numbering writes the channel file alone and commits it alone: another
// program holding the satellite file does not stop it.
TEST(Table, NumberingCommitsTheChannelFileAlone)
{
    WorkDir dir;
    ops::Session s;
    s.table2.open();
    addThreeAndOther(s.table2);

    fixtures::ShellLock satellites(dir.path("SATNAME.db"));
    EXPECT_EQ(errorOf([&] { ops::numberChannels(s); }), QString());
    // On the last row, where a walk that numbers each row ends.
    EXPECT_EQ(s.table2.recNo(), s.table2.recordCount() - 1);
    EXPECT_FALSE(fixtures::next(s.table2));
    EXPECT_EQ(walk(s.table2, QStringLiteral("ChNo")), (QStringList{"1", "2", "3"}));
    s.table2.setFiltered(false);
    EXPECT_EQ(walk(s.table2, QStringLiteral("ChNo")), (QStringList{"1", "2", "3", ""}));
}
