// The filter language: what it accepts and what it rejects.

#include "store/Filter.h"
#include "store/Error.h"

#include <gtest/gtest.h>

using store::Filter;

namespace {
// The parser, whereSql and the expected indexes all use this one definition, so positions are
// compared within a single table.
const store::TableDef &channels()
{
    return store::channelTableDef();
}
// Finds an expected index by column name, so a change in column order does not break the cases.
int field(const char *name)
{
    return channels().fieldIndex(QString::fromLatin1(name));
}
} // namespace

TEST(Filter, Accepted)
{
    struct Case {
        const char *text;
        // -1 as the other field means the right side is a number; when it is a field, the 0 in
        // third place is a filler that is not compared.
        std::vector<std::tuple<int, int, double>> comparisons; // field, other field, number
    };
    const Case cases[] = {
        {"SatNo=300 and Stat=1", {{field("SatNo"), -1, 300}, {field("Stat"), -1, 1}}},
        {"  satno = 300   AND   STAT=1 ", {{field("SatNo"), -1, 300}, {field("Stat"), -1, 1}}},
        {"ChNo=-2.5", {{field("ChNo"), -1, -2.5}}},
        {"SatNo=Stat", {{field("SatNo"), field("Stat"), 0}}},
        {"SatNo=1e2 And Stat=stat", {{field("SatNo"), -1, 100}, {field("Stat"), field("Stat"), 0}}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case &c : cases) {
        const Filter filter = Filter::parse(QString::fromUtf8(c.text), channels(), QStringLiteral("Table2"));
        // Stops the test on a wrong count, because the loop below would read past the end of a
        // shorter result.
        ASSERT_EQ(filter.comparisons.size(), c.comparisons.size()) << c.text;
        for (std::size_t i = 0; i < c.comparisons.size(); ++i) {
            EXPECT_EQ(filter.comparisons[i].field, std::get<0>(c.comparisons[i])) << c.text;
            EXPECT_EQ(filter.comparisons[i].otherField, std::get<1>(c.comparisons[i])) << c.text;
            if (std::get<1>(c.comparisons[i]) < 0) {
                EXPECT_EQ(filter.comparisons[i].number, std::get<2>(c.comparisons[i])) << c.text;
            }
        }
    }
}

TEST(Filter, Rejected)
{
    struct Case {
        const char *text;
        const char *message;
    };
    // Names and tokens are quoted as typed, and text that ends too early is reported as an empty
    // token: 'SatNo=300 and' fails at ''.
    const Case cases[] = {
        // An empty satellite number: "and" is taken for a field name.
        {"SatNo= and Stat=1", "Table2: Field 'and' not found"},
        {"Nope=1", "Table2: Field 'Nope' not found"},
        {"SatNo=300 or Stat=1", "Table2: Invalid filter expression 'SatNo=300 or Stat=1' at 'or'"},
        {"SatNo=300; DROP TABLE CHBASE", "Table2: Invalid filter expression 'SatNo=300; DROP TABLE CHBASE' at ';'"},
        {"SatNo=300 and", "Table2: Invalid filter expression 'SatNo=300 and' at ''"},
        {"SatNo 300", "Table2: Invalid filter expression 'SatNo 300' at '300'"},
        {"SatNo='300'", "Table2: Invalid filter expression 'SatNo='300'' at '''"},
        {"SatNo=3-", "Table2: Invalid filter expression 'SatNo=3-' at '-'"},
        {"=1", "Table2: Invalid filter expression '=1' at '='"},
    };
    for (const Case &c : cases) {
        try {
            // Returning at all is the failure here; ADD_FAILURE does not throw, so the remaining
            // cases still run.
            Filter::parse(QString::fromUtf8(c.text), channels(), QStringLiteral("Table2"));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const store::Error &e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
}

TEST(Filter, SqlNamesOnlyTheTablesOwnColumns)
{
    const Filter filter =
        Filter::parse(QStringLiteral("satno=300 and stat=ChNo"), channels(), QStringLiteral("Table2"));
    // Columns come out in the table's own spelling. Only the number becomes a placeholder; the
    // field on the right is written as a quoted column, so two comparisons give one value to bind.
    EXPECT_EQ(filter.whereSql(channels()), QStringLiteral(" WHERE \"SatNo\" = ? AND \"Stat\" = \"ChNo\""));
    EXPECT_EQ(filter.values(), std::vector<double>{300});
}
