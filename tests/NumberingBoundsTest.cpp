// The bounds every numbering and every check keeps: a satellite number is
// a whole number of 16 bits wherever it comes from (a record, the
// satellite grid, the command line), and no numbering gives a number past
// 65534, the plain one included.

#include "Fixtures.h"
#include "SessionSteps.h"
#include "TableWalk.h"
#include "operations/NumberingChoices.h"
#include "operations/Renumber.h"
#include "operations/Satellites.h"
#include "store/Failure.h"
#include "store/Fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using fixtures::ChlistBuilder;
using fixtures::clickSatellite;
using fixtures::errorOf;
using fixtures::view;
using fixtures::WorkDir;

namespace {

TEST(SatelliteNumber, WholeNumbersOfSixteenBitsOnly)
{
    const struct {
        double value;
        std::optional<std::uint16_t> number;
    } cases[] = {
        {0, 0},
        {300, 300},
        {65535, 65535},
        {65536, std::nullopt},
        {-1, std::nullopt},
        {-0.5, std::nullopt},
        {65534.5, std::nullopt},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {-std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ops::satelliteNumber(c.value), c.number) << c.value;
}

// Sets SatNo of the satellite grid's row named `name`, as typed by hand.
void setSatNo(ops::Session &s, const QString &name, std::int64_t value)
{
    store::Table &t = s.table1;
    for (fixtures::Walk w(t); !w.atEnd(); w.next())
        if (t.asText(store::field::SatName) == name) {
            t.edit();
            t.setInteger(store::field::SatNo, value);
            t.post();
            return;
        }
    FAIL() << "no satellite " << name.toStdString();
}

// The window's numbering from an earlier list and the checks before a save
// take a satellite row of 65535 as that satellite and leave out rows of
// 65536 and -1, which no record can name: their channels (here of record
// satellite 0, what 65536 would wrap to) are not numbered and not named.
TEST(SatelliteNumber, EarlierListAndSaveChecksTakeTheSameRange)
{
    WorkDir dir;
    const QByteArray list = ChlistBuilder()
                                .satellite(0, 300, "Hotbird")
                                .satellite(1, 400, "Astra")
                                .satellite(2, 500, "Gamma")
                                .channel(65535, true, "max", 7)
                                .channel(0, true, "zero", 9)
                                .channel(65535, true, "max2", 7)
                                .channel(0, true, "zero2", 9)
                                .bytes();
    fixtures::writeFile(dir.path("chlist.chl"), list);
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    setSatNo(s, QStringLiteral("Hotbird"), 65535);
    setSatNo(s, QStringLiteral("Astra"), 65536);
    setSatNo(s, QStringLiteral("Gamma"), -1);

    const std::vector<ops::SatelliteRow> rows = ops::satelliteRows(s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, 65535);
    EXPECT_EQ(rows[0].name, QStringLiteral("Hotbird"));

    // The file's numbers a save would drop, and those it would write twice
    // when kept: satellite 0 has no name.
    const ops::DroppedNumbers dropped = ops::findDroppedNumbers(s);
    EXPECT_EQ(dropped.channels, 4);
    ASSERT_EQ(dropped.satellites.size(), 2u);
    for (const ops::DroppedNumbers::Satellite &sat : dropped.satellites)
        EXPECT_EQ(sat.name, sat.number == 65535 ? QStringLiteral("Hotbird") : QString()) << sat.number;
    const std::vector<ops::DuplicateNumber> shared = ops::findDuplicateNumbers(s, ops::FileNumbers::Keep);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].satellite, 0);
    EXPECT_EQ(shared[0].satelliteName, QString());
    EXPECT_EQ(shared[1].satellite, 65535);
    EXPECT_EQ(shared[1].satelliteName, QStringLiteral("Hotbird"));

    // Every satellite numbered from an earlier list (the same file): only
    // 65535's channels take their numbers.
    const ops::EarlierNumbers earlier = ops::numberFromEarlierList(s, dir.path("chlist.chl"));
    ASSERT_EQ(earlier.satellites.size(), 1u);
    EXPECT_EQ(earlier.satellites[0].number, 65535);
    EXPECT_EQ(earlier.satellites[0].name, QStringLiteral("Hotbird"));
    EXPECT_EQ(earlier.satellites[0].taken, 2);
    ops::exportFile(s, dir.path("out.chl"));
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(list, {7, 0, 7, 0})),
              "");
}

// The command line names satellites by number: a word is a satellite
// number only within 16 bits, and the satellites of a file are all
// numbered from the grid's rows.
TEST(SatelliteNumber, TheCommandLineAndRenumberTakeTheSameRange)
{
    WorkDir dir;
    const QByteArray list = ChlistBuilder()
                                .satellite(0, 256, "Low")
                                .satellite(1, 511, "High")
                                .channel(511, true, "b")
                                .channel(256, true, "x")
                                .channel(511, true, "a")
                                .bytes();
    fixtures::writeFile(dir.path("chlist.chl"), list);
    const QString codePage = chlist::kDefaultCodePage;
    EXPECT_EQ(ops::findSatellites(dir.path("chlist.chl"), {QStringLiteral("511")}, codePage),
              std::vector<std::uint16_t>{511});
    for (const QString &word : {QStringLiteral("65535"), QStringLiteral("65536"), QStringLiteral("-1"),
                                QStringLiteral("66047")}) // 66047 is 511 + 65536
        EXPECT_TRUE(errorOf([&] {
                        ops::findSatellites(dir.path("chlist.chl"), {word}, codePage);
                    }).startsWith(QStringLiteral("Спутника «%1» нет в файле").arg(word)))
            << word.toStdString();

    ops::Session s;
    const std::vector<ops::NumberedSatellite> numbered =
        ops::renumber(s, dir.path("chlist.chl"), {}, dir.path("out.chl"));
    ASSERT_EQ(numbered.size(), 2u) << "in the grid's order, by name";
    EXPECT_EQ(numbered[0].number, 511);
    EXPECT_EQ(numbered[0].channels, 2);
    EXPECT_EQ(numbered[1].number, 256);
    EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(list, {2, 1, 1})),
              "");
}

// "Пронумеровать" on a view of more rows than numbers is refused at once,
// as the other numberings are, rather than numbering past 65534 and
// failing at the save.
TEST(PlainNumbering, AViewOfMoreRowsThanNumbersIsRefusedAtOnce)
{
    WorkDir dir;
    ChlistBuilder builder;
    builder.satellite(0, 300, "Hotbird");
    for (int i = 0; i < 65535; ++i)
        builder.channel(300, true, "c" + QByteArray::number(i));
    fixtures::writeFile(dir.path("chlist.chl"), builder.bytes());
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));

    struct Case {
        const char *what;
        std::function<void()> show;
        QString whose;
    };
    const Case cases[] = {
        {"unfiltered, after Import", [] {}, QStringLiteral("всех спутников")},
        {"the satellite's view", [&] { clickSatellite(s, 300); }, QStringLiteral("спутника «Hotbird» (300)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        const QString status = s.status;
        EXPECT_EQ(errorOf([&] { ops::numberChannels(s); }),
                  QStringLiteral("Каналы %1 нельзя пронумеровать с номера 1: 65535 каналов получили бы номера до "
                                 "65535, а наибольший номер, который можно записать в файл, — 65534. Номера не "
                                 "изменены")
                      .arg(c.whose));
        EXPECT_EQ(ops::highestChannelNumber(s), 0) << "nothing numbered";
        EXPECT_EQ(s.status, status);
        EXPECT_FALSE(s.unsavedNumbers);
    }

    // One row fewer fits: the last takes 65534, and the save writes it.
    s.table2.first();
    s.table2.deleteRecord();
    ops::numberChannels(s);
    EXPECT_EQ(ops::highestChannelNumber(s), 65534);
    ops::exportFile(s, dir.path("out.chl"));
}

} // namespace
