// The benchmark's own round trip and correctness check, on a small list.

#include "../bench/Generator.h"
#include "../bench/RoundTrip.h"
#include "Fixtures.h"

#include <gtest/gtest.h>

TEST(BenchCheck, SmallRoundTripIsRight)
{
    fixtures::WorkDir dir;
    const QByteArray input = bench::makeChannelList(1000);
    fixtures::writeFile(dir.path("in.chl"), input);
    ops::Session session;
    const bench::RoundTripTimes times = bench::runRoundTrip(session, dir.path("in.chl"), dir.path("out.chl"));
    EXPECT_GT(times.largestView, 0);
    QByteArray output = fixtures::readFile(dir.path("out.chl"));
    EXPECT_EQ(bench::checkExport(input, output), QString());

    // The check notices a wrong number and a changed byte elsewhere.
    QByteArray wrong = output;
    wrong[qsizetype(chlist::kHeaderSize + chlist::kRecordChNo)] ^= 1;
    EXPECT_NE(bench::checkExport(input, wrong), QString());
    wrong = output;
    wrong[qsizetype(chlist::kHeaderSize + 5 * chlist::kRecordSize + 300)] ^= 1;
    EXPECT_NE(bench::checkExport(input, wrong), QString());
}
