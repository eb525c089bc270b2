// Numbering with the numbers of an earlier list: the matching, the counts,
// the refusals. Each case is judged by the file an Export writes, byte for
// byte.

#include "operations/EarlierList.h"
#include "Fixtures.h"
#include "NumberingLists.h"
#include "SessionSteps.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using fixtures::clickSatellite;
using fixtures::errorOf;
using fixtures::view;
using fixtures::WorkDir;
using numbering::Ch;
using numbering::kNone;
using numbering::listOf;

namespace {

// A name of 40 bytes whose first 32 are the same for every `last`.
QByteArray longName(char last)
{
    // The literal is cut after byte 32, so "e, then" and `last` lie past it: 32 + 7 + 1 = 40
    // bytes. A comparison that stopped at byte 32 would take longName('1') and longName('2') for
    // the same channel.
    return QByteArray("Thirty-two bytes of the same nam") + "e, then" + last;
}

// Field order matters, because the table below fills this struct by position: {2, 2, 2} or {1, 0,
// 2} says nothing of which number is which.
struct Counts {
    int taken;
    // Active channels of the current list that found no earlier number to take, whether the name
    // is new, its earlier channel was inactive or had no real number, or its repeats ran out.
    int numberedNew;
    // Active earlier channels whose number nobody took. A surplus repeat counts (X 30 when only
    // two X are left), and so does a channel whose whole satellite is gone; an inactive earlier
    // channel does not.
    int notFound;
};

struct EarlierCase {
    const char *what;
    std::vector<Ch> earlier;
    std::vector<Ch> current;
    // Follows record order, as the file does, although new channels are numbered by name: in the
    // FF FF case the records C, B, A expect 2, 4, 3, because A comes before B by name.
    std::vector<std::uint16_t> expected; // per current record; 0: no number
    Counts counts;
};

class EarlierListCases : public ::testing::TestWithParam<EarlierCase> {};

// Active channels of satellite 300 with no number spelled out, for lists where only the name and
// the satellite matter.
const Ch A{300, true, "A"}, B{300, true, "B"}, C{300, true, "C"};

// New channels count on from the highest number taken, not from the highest in the earlier list.
// In the second case A and C take 1 and 3, D is gone, so Aaa gets 4, which was D's, and Zed gets
// 5. Lists may name satellite 999 to get a channel that belongs to no satellite; it expects 0, and
// its earlier number counts as not found.
const EarlierCase kEarlierCases[] = {
    {"records shuffled: every channel finds its number",
     {{300, true, "A", 5}, {300, true, "B", 7}, {300, true, "C", 1}},
     {C, A, B},
     {1, 5, 7},
     {3, 0, 0}},
    {"channels gone and new: the new ones follow the highest number, by name",
     {{300, true, "A", 1}, {300, true, "B", 2}, {300, true, "C", 3}, {300, true, "D", 4}},
     {{300, true, "Zed"}, A, C, {300, true, "Aaa"}},
     {5, 1, 3, 4},
     {2, 2, 2}},
    {"repeated names pair up in record order",
     {{300, true, "X", 10}, {300, true, "Y", 5}, {300, true, "X", 20}, {300, true, "X", 30}},
     {{300, true, "X"}, {300, true, "Y"}, {300, true, "X"}},
     {10, 5, 20},
     {3, 0, 1}},
    {"more repeats than before: the extra one is new",
     {{300, true, "X", 3}},
     {{300, true, "X"}, {300, true, "X"}, {300, true, "W"}},
     {3, 5, 4},
     {1, 2, 0}},
    {"names that differ only after byte 32 are told apart",
     {{300, true, longName('1'), 8}, {300, true, longName('2'), 9}},
     {{300, true, longName('2')}, {300, true, longName('1')}},
     {9, 8},
     {2, 0, 0}},
    {"inactive channels: known by neither list, numbered by neither",
     {{300, false, "A", 3}, {300, true, "B", 4}, {300, true, "D", 2}},
     {A, B, {300, false, "C"}, {300, false, "D"}},
     {5, 4, 0, 0},
     {1, 1, 1}},
    {"numbers FF FF and 0 in the earlier list are no numbers",
     {{300, true, "A", 0xFFFF}, {300, true, "B", 0}, {300, true, "C", 2}},
     {C, B, A},
     {2, 4, 3},
     {1, 2, 0}},
    {"satellites are kept apart; a channel of no satellite stays unnumbered",
     {{300, true, "A", 1}, {400, true, "A", 7}, {999, true, "A", 9}},
     {{400, true, "A"}, A, {400, true, "New"}, {999, true, "A"}},
     {7, 1, 8, 0},
     {2, 1, 1}},
    {"nothing matches: each satellite from 1", {{300, true, "Old", 4}}, {B, {400, true, "Q"}, A}, {2, 1, 1}, {0, 3, 1}},
    {"a satellite the list no longer has: its channels are not found",
     {{500, true, "A", 1}, {500, true, "B", 2}, {300, true, "A", 6}},
     {A},
     {6},
     {1, 0, 2}},
    {"an empty earlier list numbers everything as new", {}, {B, A}, {2, 1}, {0, 2, 0}},
};

// Each row of the table runs as a test of its own, so one failing case does not keep the others
// from running.
INSTANTIATE_TEST_SUITE_P(Numbering, EarlierListCases, ::testing::ValuesIn(kEarlierCases));

TEST_P(EarlierListCases, ExportedFileCarriesTheEarlierNumbers)
{
    const EarlierCase &c = GetParam();
    SCOPED_TRACE(c.what);
    WorkDir dir;
    // Kept in memory because the expected output is built from these same bytes with only the
    // numbers replaced; any other changed byte in the exported file therefore fails too.
    const QByteArray input = listOf(c.current);
    fixtures::writeFile(dir.path("chlist.chl"), input);
    fixtures::writeFile(dir.path("old.chl"), listOf(c.earlier));
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));

    // With no satellites given, the call covers the satellites of the list together: one case
    // expects new numbers on both 300 and 400.
    const ops::EarlierNumbers result = ops::numberFromEarlierList(s, dir.path("old.chl"));
    EXPECT_EQ(result.taken, c.counts.taken);
    EXPECT_EQ(result.numberedNew, c.counts.numberedNew);
    EXPECT_EQ(result.notFound, c.counts.notFound);
    // Holds for every row of the table, also where no number could be taken and where the earlier
    // list is empty.
    EXPECT_EQ(s.status, ops::kStatusSave);

    ops::exportFile(s, dir.path("out.chl"));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(input, c.expected)),
              "");
}

// The same rules told the plain way, for lists of random make-up: every
// earlier (satellite, name) queue hands out its numbers in record order.
std::vector<std::uint16_t> modelNumbers(const std::vector<Ch> &earlier, const std::vector<Ch> &current,
                                        const std::vector<std::uint16_t> &satellites)
{
    std::map<std::pair<std::uint16_t, QByteArray>, std::vector<std::uint16_t>> queue;
    // Numbers 0 and kNone and inactive channels never enter a queue, so a later match on their
    // name finds nothing and the channel counts as new.
    for (const Ch &e : earlier)
        if (e.active && e.number != 0 && e.number != kNone)
            queue[{e.satellite, e.name}].push_back(e.number);
    // 0 does double duty: it is the result for a channel left unnumbered and the mark for "not
    // numbered yet" in the second pass. That works only because no queue can hold a 0.
    std::vector<std::uint16_t> out(current.size(), 0);
    for (const std::uint16_t sat : satellites) {
        // Starts again for each satellite. With nothing taken it stays 0, and the first new
        // channel gets 1.
        std::uint16_t highest = 0;
        for (std::size_t i = 0; i < current.size(); ++i) {
            const Ch &ch = current[i];
            if (ch.satellite != sat || !ch.active)
                continue;
            // The lookup creates an empty queue for an unknown name, so a new name and a name
            // whose numbers are used up take the same path.
            auto &q = queue[{sat, ch.name}];
            if (q.empty())
                continue;
            out[i] = q.front();
            // Taking the number out of the queue is what gives repeats different numbers: with X
            // queued as 10, 20, 30, the first X gets 10 and the second 20.
            q.erase(q.begin());
            highest = std::max(highest, out[i]);
        }
        // The new ones by name (names here are upper-case Latin, so the
        // view's order is byte order), equal names in record order.
        std::vector<std::size_t> fresh;
        // A pass of its own, since the highest taken number is known only once every record of the
        // satellite has been matched.
        for (std::size_t i = 0; i < current.size(); ++i)
            if (current[i].satellite == sat && current[i].active && out[i] == 0)
                fresh.push_back(i);
        std::stable_sort(fresh.begin(), fresh.end(),
                         [&](std::size_t a, std::size_t b) { return current[a].name < current[b].name; });
        // Raised before use, so the first new channel lands one above the highest taken: after 5
        // and 7 comes 8.
        for (const std::size_t i : fresh)
            out[i] = ++highest;
    }
    return out;
}

TEST(EarlierListModel, RandomListsMatchTheModel)
{
    // The fixed seed makes each run build the same lists. The generator's sequence is set by the
    // C++ standard and the values are plain remainders of it, so a failing round can be repeated;
    // adding or moving a call to random() changes every list after it.
    std::mt19937 random(15);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        auto make = [&](int count, bool numbered) {
            std::vector<Ch> list;
            for (int i = 0; i < count; ++i) {
                // Only six names on two satellites, so repeats are common in lists of this length.
                // About a third of the channels are on 400 and about one in five is inactive.
                Ch ch{std::uint16_t(random() % 3 == 0 ? 400 : 300), random() % 5 != 0,
                      QByteArray(1, char('A' + random() % 6))};
                // About one earlier number in eight is 0 or kNone. The rest are drawn from 1 to 40
                // independently, so two channels may well share a number.
                if (numbered)
                    ch.number = std::uint16_t(random() % 8 == 0 ? (random() % 2 ? 0 : kNone) : 1 + random() % 40);
                list.push_back(ch);
            }
            return list;
        };
        // The earlier list may be empty (0 to 19 channels), the current one never is (1 to 20).
        const std::vector<Ch> earlier = make(int(random() % 20), true);
        const std::vector<Ch> current = make(1 + int(random() % 20), false);
        WorkDir dir;
        const QByteArray input = listOf(current);
        fixtures::writeFile(dir.path("chlist.chl"), input);
        fixtures::writeFile(dir.path("old.chl"), listOf(earlier));
        ops::Session s;
        ops::importFile(s, dir.path("chlist.chl"));
        // Satellite 400 alone, as the command line's --satellite 400 does.
        ops::numberFromEarlierList(s, dir.path("old.chl"), {400});
        ops::exportFile(s, dir.path("out.chl"));
        // The model is given the same {400}, so it leaves 0 for the channels of 300, and the file
        // must show them without a number.
        EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")),
                                       fixtures::withNumbers(input, modelNumbers(earlier, current, {400}))),
                  "");
    }
}

TEST(EarlierList, CountsOnlyTheSatellitesNumbered)
{
    WorkDir dir;
    const std::vector<Ch> current{A, {400, true, "A"}, {400, true, "N"}};
    fixtures::writeFile(dir.path("chlist.chl"), listOf(current));
    // On satellite 400, A takes 4, N is new and gets 5, and G is not found. Gone on 300 and X on
    // 500 would raise the last count to 3 if satellites outside the request were counted.
    fixtures::writeFile(dir.path("old.chl"), listOf({{300, true, "A", 2},
                                                     {300, true, "Gone", 3},
                                                     {400, true, "A", 4},
                                                     {400, true, "G", 5},
                                                     {500, true, "X", 1}}));
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    const ops::EarlierNumbers result = ops::numberFromEarlierList(s, dir.path("old.chl"), {400});
    // An ASSERT, because the next lines read element 0 and must not run on an empty list.
    ASSERT_EQ(result.satellites.size(), 1u);
    EXPECT_EQ(result.satellites[0].number, 400);
    EXPECT_EQ(result.satellites[0].name, QStringLiteral("Astra"));
    EXPECT_EQ(result.taken, 1);
    EXPECT_EQ(result.numberedNew, 1);
    EXPECT_EQ(result.notFound, 1) << "only satellite 400's missing channel";
    const QString text = ops::earlierNumbersText(result, dir.path("old.chl"));
    // All three counts are 1, so this pins the singular wording of each line. The path is shown
    // with the system's own separators.
    EXPECT_EQ(text, QStringLiteral("Номера взяты из файла %1.\n"
                                   "1 канал получил прежний номер.\n"
                                   "1 канал пронумерован как новый (после наибольшего номера своего спутника).\n"
                                   "1 канал прежнего списка не найден.")
                        .arg(QDir::toNativeSeparators(dir.path("old.chl"))));
}

TEST(EarlierList, ViewStaysAsItWasAndShowsTheNumbers)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), listOf({C, A, B, {400, true, "Q"}}));
    fixtures::writeFile(dir.path("old.chl"), listOf({{300, true, "B", 12}, {400, true, "Q", 3}}));
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    clickSatellite(s, 300);
    // Row 1, counted from 0, is B: the view is ordered by name, A, B, C, while the records are C,
    // A, B.
    s.table2.moveTo(1);
    ops::numberFromEarlierList(s, dir.path("old.chl"));
    EXPECT_EQ(s.table2.filter(), QStringLiteral("SatNo=300 and Stat=1"));
    EXPECT_TRUE(s.table2.filtered());
    EXPECT_EQ(s.table2.indexName(), QStringLiteral("ChName_i"));
    EXPECT_EQ(s.table2.recNo(), 1) << "the current row stays";
    // B takes 12, and A and C follow it as new ones with 13 and 14, so the numbers do not rise
    // along the view.
    EXPECT_EQ(view(s), (QStringList{"13 A", "12 B", "14 C"}));
}

// The matching alone, on channels in their view's order and the earlier
// list's numbers by satellite and name.
TEST(EarlierMatch, TableOfCases)
{
    using Numbers = std::vector<std::optional<std::int64_t>>;
    // A null name makes a channel without a name, which stands for a row that has no record; it
    // can match nothing and is numbered as new.
    const auto channel = [](std::int64_t id, std::uint16_t satellite, const char *name) {
        return std::optional<ops::ChannelToMatch>(
            ops::ChannelToMatch{id, satellite, name ? std::optional<QByteArray>(name) : std::nullopt});
    };
    // An empty entry keeps its place in the result as an empty number, so the results line up with
    // the rows of the view.
    const std::optional<ops::ChannelToMatch> notNumbered;
    const struct {
        const char *what;
        // The order here is the view's and decides how new channels are numbered; the ids decide
        // which repeat is served first. For ids 5, 2, 9 named x and the numbers 20, 21, id 2 gets
        // 20, id 5 gets 21 and id 9 is new with 22.
        std::vector<std::optional<ops::ChannelToMatch>> channels;
        std::map<std::pair<std::uint16_t, QByteArray>, std::vector<std::uint16_t>> earlier;
        Numbers numbers;
    } cases[] = {
        {"each takes its number",
         {channel(2, 300, "a"), channel(1, 300, "b")},
         {{{300, "a"}, {7}}, {{300, "b"}, {3}}},
         {7, 3}},
        {"new ones follow the highest taken, in view order",
         {channel(1, 300, "a"), channel(2, 300, "new1"), channel(3, 300, "z"), channel(4, 300, "new2")},
         {{{300, "a"}, {4}}, {{300, "z"}, {9}}},
         {4, 10, 9, 11}},
        {"repeats pair in record order, not view order",
         {channel(5, 300, "x"), channel(2, 300, "x"), channel(9, 300, "x")},
         {{{300, "x"}, {20, 21}}},
         {21, 20, 22}},
        {"a name on another satellite is another channel", {channel(1, 301, "a")}, {{{300, "a"}, {5}}}, {1}},
        {"a row without a record is new",
         {channel(1, 300, nullptr), channel(2, 300, "a")},
         {{{300, "a"}, {5}}},
         {6, 5}},
        {"rows of no satellite numbered stay",
         {notNumbered, channel(1, 300, "a"), notNumbered},
         {},
         {std::nullopt, 1, std::nullopt}},
        {"each satellite counts on its own",
         {channel(1, 300, "a"), channel(2, 301, "b"), channel(3, 300, "c"), channel(4, 301, "d")},
         {{{301, "b"}, {40}}},
         {1, 40, 2, 41}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ops::EarlierMatch match = ops::matchEarlierNumbers(c.channels, c.earlier);
        EXPECT_EQ(match.numbers, c.numbers);
    }
    // The counts and the last number given, per satellite.
    const ops::EarlierMatch match = ops::matchEarlierNumbers(
        {channel(1, 300, "a"), channel(2, 300, "n"), channel(3, 301, "b")}, {{{300, "a"}, {65534}}, {{301, "b"}, {8}}});
    EXPECT_EQ(match.taken, (std::map<std::uint16_t, int>{{300, 1}, {301, 1}}));
    // Satellite 301 has no new channel and therefore no entry, not an entry of 0; a reader of the
    // map must allow for a missing key.
    EXPECT_EQ(match.numberedNew, (std::map<std::uint16_t, int>{{300, 1}}));
    EXPECT_EQ(match.last, (std::map<std::uint16_t, std::int64_t>{{300, 65535}, {301, 8}}))
        << "passing 65534 is the caller's to refuse";
}

TEST(EarlierList, RefusalsChangeNothing)
{
    WorkDir dir;
    const QByteArray input = listOf({A, B});
    fixtures::writeFile(dir.path("chlist.chl"), input);
    // B would be numbered after 65534.
    fixtures::writeFile(dir.path("high.chl"), listOf({{300, true, "A", 65534}}));
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    clickSatellite(s, 300);
    // Gives A 1 and B 2 beforehand, so that a refusal that had already written or cleared
    // something would show at the end.
    ops::numberChannels(s);

    // The whole call is refused, although A alone could have taken 65534. B would get 65535, which
    // is FF FF in the file and means no number.
    const QString tooHigh = errorOf([&] { ops::numberFromEarlierList(s, dir.path("high.chl")); });
    EXPECT_TRUE(tooHigh.contains(QStringLiteral("спутника «Hotbird» (300)"))) << tooHigh.toStdString();
    EXPECT_TRUE(tooHigh.contains(QStringLiteral("65535"))) << tooHigh.toStdString();

    const QString missing = errorOf([&] { ops::numberFromEarlierList(s, dir.path("missing.chl")); });
    EXPECT_TRUE(missing.contains(QStringLiteral("missing.chl"))) << missing.toStdString();

    // A file that exists but is of another kind: the session's own channel table.
    const QString table = errorOf([&] { ops::numberFromEarlierList(s, dir.path("CHBASE.DB")); });
    EXPECT_TRUE(table.contains(QStringLiteral("CHBASE.DB"))) << table.toStdString();

    EXPECT_EQ(errorOf([&] { ops::numberFromEarlierList(s, dir.path(".")); }).isEmpty(), false) << "a folder";

    // A file that is no list numbers nothing "as new" from 1.
    fixtures::writeFile(dir.path("empty.chl"), QByteArray());
    const QString empty = errorOf([&] { ops::numberFromEarlierList(s, dir.path("empty.chl")); });
    EXPECT_TRUE(empty.contains(QStringLiteral("не подходит как прежний список каналов"))) << empty.toStdString();

    // The numbers of the plain click are still there, and the view too.
    EXPECT_EQ(view(s), (QStringList{"1 A", "2 B"}));
    ops::exportFile(s, dir.path("out.chl"));
    // Checked once after all five refusals, in the table and in the file, so none of them may
    // leave a trace.
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(input, {1, 2}));

    // Nothing was imported into this session, so its channel table is closed, and the error is the
    // one plain numbering gives in that state.
    ops::Session closed;
    EXPECT_EQ(errorOf([&] { ops::numberFromEarlierList(closed, dir.path("high.chl")); }),
              QStringLiteral("Table2: Cannot perform this operation on a closed dataset"));
}

TEST(EarlierList, NameRunningIntoTheNumberFieldStillMatches)
{
    // No NUL before the number field: the name runs on through it, but the
    // number bytes, which differ between the lists, are not part of it.
    WorkDir dir;
    // Builds the same two records for any number, so the two lists differ in their number bytes
    // alone.
    auto list = [](std::uint16_t number) {
        QByteArray bytes = listOf({{300, true, "X", number}, {300, true, "Y", number}});
        const qsizetype record = qsizetype(chlist::kHeaderSize);
        // Overwrites the first record's "X" and the NUL after it, right up to the number field.
        // The second record keeps its ordinary name Y as a control.
        for (std::size_t i = chlist::kRecordName; i < chlist::kRecordChNo; ++i)
            bytes[record + qsizetype(i)] = 'N';
        // The number takes two bytes, so the name goes on with Z behind them and ends at the NUL
        // that follows.
        bytes[record + qsizetype(chlist::kRecordChNo) + 2] = 'Z';
        bytes[record + qsizetype(chlist::kRecordChNo) + 3] = '\0';
        return bytes;
    };
    // The bytes inside the name are FF FF here and 28 00 in the earlier list (40, low byte first).
    // Compared raw, the names would differ, and the 00 would even cut the earlier one short.
    const QByteArray input = list(kNone);
    fixtures::writeFile(dir.path("chlist.chl"), input);
    fixtures::writeFile(dir.path("old.chl"), list(40));
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    const ops::EarlierNumbers result = ops::numberFromEarlierList(s, dir.path("old.chl"));
    EXPECT_EQ(result.taken, 2);
    ops::exportFile(s, dir.path("out.chl"));
    // Both channels had 40, and both get it back: an earlier number is handed on as it stands,
    // even when another channel has the same one.
    EXPECT_EQ(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(input, {40, 40}));
}

} // namespace
