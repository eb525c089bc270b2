// Numbering from a start number and after the highest number given. Each
// case is judged by the file an Export writes, byte for byte.

#include "operations/StartNumber.h"
#include "Fixtures.h"
#include "NumberingLists.h"
#include "SessionSteps.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <gtest/gtest.h>

using fixtures::clickSatellite;
using fixtures::errorOf;
using fixtures::view;
using fixtures::WorkDir;
using numbering::Ch;
using numbering::listOf;

namespace {

// One row of the table below: a start number, how many active channels satellite 300 gets, and the
// numbers expected in name order.
struct StartCase {
    std::int64_t start;
    int channels;
    // With no channels an empty list means there is nothing to number, which is a success and not
    // a refusal.
    std::vector<std::uint16_t> expected; // empty: refused
};

class StartNumberCases : public ::testing::TestWithParam<StartCase> {};

// The last number of a run may be 65534 at most: 65532 with three channels ends exactly there,
// while 65533 with three would need 65535 and is refused whole.
INSTANTIATE_TEST_SUITE_P(Numbering, StartNumberCases,
                         ::testing::Values(StartCase{1, 3, {1, 2, 3}}, StartCase{100, 3, {100, 101, 102}},
                                           StartCase{65532, 3, {65532, 65533, 65534}}, StartCase{65533, 3, {}},
                                           StartCase{65534, 1, {65534}}, StartCase{0, 1, {}}, StartCase{65535, 1, {}},
                                           StartCase{-5, 1, {}}, StartCase{65534, 0, {}}));

TEST_P(StartNumberCases, NumbersTheViewFromTheStart)
{
    const StartCase &c = GetParam();
    WorkDir dir;
    std::vector<Ch> channels;
    for (int i = 0; i < c.channels; ++i)
        channels.push_back({300, true, QByteArray(1, char('C' - i))}); // record order against name order
    // A channel of a satellite that is not selected, so its entry in the expected numbers stays 0
    // in every case.
    channels.push_back({400, true, "Other"});
    const QByteArray input = listOf(channels);
    fixtures::writeFile(dir.path("chlist.chl"), input);
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    clickSatellite(s, 300);
    const QString error = errorOf([&] { ops::numberChannelsFrom(s, c.start); });
    ops::exportFile(s, dir.path("out.chl"));
    // One entry per record, in file order. After a refusal all stay 0, so the export below also
    // proves that nothing was numbered part-way.
    std::vector<std::uint16_t> numbers(channels.size(), 0);
    if (c.expected.empty() && c.channels > 0) {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("Номера не изменены"))) << error.toStdString();
        // The start itself is in range here, so the run was too long for the satellite, and the
        // message has to name it.
        if (c.start >= 1 && c.start <= 65534) {
            EXPECT_TRUE(error.contains(QStringLiteral("спутника «Hotbird» (300)"))) << error.toStdString();
        }
        EXPECT_EQ(s.status, ops::kStatusNumber);
    } else {
        EXPECT_EQ(error, QString());
        // Name order is the reverse of record order: from 100 with three channels, A is record 2
        // and gets 100, C is record 0 and gets 102.
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            numbers[std::size_t(c.channels) - 1 - i] = c.expected[i];
        EXPECT_EQ(s.status, ops::kStatusSave);
    }
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(input, numbers)), "");
}

TEST(ContinueNumbering, OneSequenceAcrossSatellites)
{
    WorkDir dir;
    const QByteArray input =
        listOf({{300, true, "b"}, {400, true, "y"}, {300, true, "a"}, {400, true, "x"}, {300, false, "off"}});
    fixtures::writeFile(dir.path("chlist.chl"), input);
    ops::Session s;
    EXPECT_EQ(errorOf([&] { ops::continueNumbering(s); }),
              QStringLiteral("Table2: Cannot perform this operation on a closed dataset"));
    ops::importFile(s, dir.path("chlist.chl"));
    EXPECT_EQ(ops::highestChannelNumber(s), 0);
    clickSatellite(s, 300);
    ops::continueNumbering(s); // none numbered yet: from 1
    EXPECT_EQ(view(s), (QStringList{"1 a", "2 b"}));
    clickSatellite(s, 400);
    ops::continueNumbering(s);
    EXPECT_EQ(view(s), (QStringList{"3 x", "4 y"}));
    ops::exportFile(s, dir.path("out.chl"));
    // Numbers in record order b, y, a, x, off; the inactive channel gets none.
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(input, {2, 4, 1, 3, 0}));

    // The highest number of the whole table counts, an inactive channel's too.
    s.table2.setFiltered(false);
    // By ID and unfiltered, row 4 is the fifth record, the inactive "off", which the satellite's
    // view does not show.
    s.table2.setIndexName(QStringLiteral("ID_i"));
    s.table2.moveTo(4);
    s.table2.edit();
    // Leaves only 65534 free above the highest, one too few for the two active channels of 300.
    s.table2.setInteger(QStringLiteral("ChNo"), 65533);
    s.table2.post();
    EXPECT_EQ(ops::highestChannelNumber(s), 65533);
    s.table2.setIndexName(QStringLiteral("ChName_i"));
    clickSatellite(s, 300);
    const QString error = errorOf([&] { ops::continueNumbering(s); });
    EXPECT_TRUE(error.contains(QStringLiteral("«Hotbird» (300)"))) << error.toStdString();
    EXPECT_EQ(view(s), (QStringList{"1 a", "2 b"})) << "refused before anything changed";
}

} // namespace
