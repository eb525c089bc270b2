// The checks before a save: the file's numbers a save would drop, and
// numbers two active channels of one satellite would share.

#include "Fixtures.h"
#include "NumberingLists.h"
#include "SessionSteps.h"
#include "TableWalk.h"
#include "operations/DroppedNumbers.h"
#include "operations/History.h"
#include "operations/Operations.h"
#include "operations/SharedNumbers.h"
#include "store/Error.h"

#include <gtest/gtest.h>

using fixtures::clickSatellite;
using fixtures::WorkDir;
using numbering::kNone;
using numbering::listOf;

namespace {

// The numbers a save would drop are the numbers the file had: 1-65534,
// not FF FF and not 0 0 (which no numbering writes; a partial last record
// read short has it).
TEST(DroppedNumbers, OnlyRealNumbersCount)
{
    WorkDir dir;
    QByteArray input = listOf({{300, true, "a", 5}, {300, true, "b", kNone}, {300, true, "c", 0}, {400, true, "d", 7}});
    input += QByteArray(100, 'p'); // a partial last record: its number bytes read as 0 0
    fixtures::writeFile(dir.path("chlist.chl"), input);
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    const ops::DroppedNumbers dropped = ops::findDroppedNumbers(s);
    EXPECT_EQ(dropped.channels, 2);
    ASSERT_EQ(dropped.satellites.size(), 2u);
    EXPECT_EQ(dropped.satellites[0].channels + dropped.satellites[1].channels, 2);
}

// The two checks before a save read the records once and share what they
// read until a row changes: each change below, made between two checks,
// shows in both.
TEST(DroppedNumbers, BothChecksFollowEveryChangeOfTheRows)
{
    WorkDir dir;
    // Four active channels of 300 with the file's numbers 5, 5, 6, 6.
    fixtures::writeFile(dir.path("chlist.chl"),
                        listOf({{300, true, "a", 5}, {300, true, "b", 5}, {300, true, "c", 6}, {300, true, "d", 6}}));
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    const auto checks = [&] {
        QStringList shared;
        for (const ops::DuplicateNumber &d : ops::findDuplicateNumbers(s, ops::FileNumbers::Keep))
            shared << QString::number(d.number) + QLatin1Char(':') + d.channels.join(u',');
        return QString::number(ops::findDroppedNumbers(s).channels) + QLatin1Char(' ') + shared.join(u' ');
    };
    const auto goTo = [&](const char *name) {
        s.table2.setFiltered(false);
        for (fixtures::Walk w(s.table2); !w.atEnd(); w.next())
            if (s.table2.asText(QStringLiteral("ChName")) == QLatin1String(name))
                return;
        FAIL() << name;
    };
    EXPECT_EQ(checks(), QStringLiteral("4 5:a,b 6:c,d"));
    EXPECT_EQ(checks(), QStringLiteral("4 5:a,b 6:c,d")) << "asked again";

    goTo("a");
    s.table2.edit();
    s.table2.setInteger(QStringLiteral("ChNo"), 6);
    s.table2.post();
    EXPECT_EQ(checks(), QStringLiteral("3 6:a,c,d")) << "a number typed";

    goTo("c");
    s.table2.edit();
    s.table2.setNull(QStringLiteral("ChNo"));
    s.table2.post();
    ops::numberTyped(s);
    EXPECT_EQ(checks(), QStringLiteral("2 6:a,d")) << "a number cleared by hand";

    goTo("d");
    s.table2.edit();
    s.table2.setInteger(QStringLiteral("ChNo"), 5);
    EXPECT_EQ(checks(), QStringLiteral("1 5:b,d")) << "an edit still pending is posted first";
    ops::recordChange(s);

    goTo("b");
    ops::keepRowForUndo(s, s.table2.asInteger(QStringLiteral("ID")));
    s.table2.deleteRecord();
    ops::recordChange(s);
    EXPECT_EQ(checks(), QStringLiteral("0 ")) << "a row deleted";
    ops::undo(s);
    EXPECT_EQ(checks(), QStringLiteral("1 5:b,d")) << "the deletion undone";

    clickSatellite(s, 300);
    ops::numberChannels(s);
    EXPECT_EQ(checks(), QStringLiteral("0 ")) << "numbered";
}

TEST(DuplicateNumbers, FoundPerSatelliteAmongActiveChannels)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), listOf({{300, true, "b"},
                                                        {300, true, "a"},
                                                        {300, false, "off"},
                                                        {400, true, "x"},
                                                        {300, true, "c"},
                                                        {300, true, "d"},
                                                        {300, true, "e"}}));
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    EXPECT_TRUE(ops::findDuplicateNumbers(s).empty()) << "no numbers at all";
    EXPECT_EQ(ops::duplicateNumbersText({}), QString());

    // Every row 5 by hand: 300's active ones share it, the inactive one and
    // satellite 400's do not count.
    s.table2.setIndexName(QStringLiteral("ID_i"));
    for (int row = 0; row < 7; ++row) {
        s.table2.moveTo(row);
        s.table2.edit();
        s.table2.setInteger(QStringLiteral("ChNo"), row == 6 ? 9 : 5);
        s.table2.post();
    }
    s.table2.setIndexName(QStringLiteral("ChName_i"));
    clickSatellite(s, 300);
    s.table2.moveTo(2);
    const std::vector<ops::DuplicateNumber> found = ops::findDuplicateNumbers(s);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].satellite, 300);
    EXPECT_EQ(found[0].satelliteName, QStringLiteral("Hotbird"));
    EXPECT_EQ(found[0].number, 5);
    EXPECT_EQ(found[0].channels, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(ops::duplicateNumbersText(found),
              QStringLiteral("Один номер у нескольких каналов одного спутника:\n"
                             "спутник «Hotbird» (300), номер 5: «a», «b», «c» и ещё 1 канал"));
    EXPECT_EQ(s.table2.recNo(), 2) << "the view stays";
    EXPECT_TRUE(s.table2.filtered());

    ops::numberChannels(s);
    EXPECT_TRUE(ops::findDuplicateNumbers(s).empty());
}

} // namespace
