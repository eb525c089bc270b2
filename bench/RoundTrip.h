#pragma once
// The whole job as the window runs it (Import, every satellite selected and
// numbered, Export), timed step by step, and a check of the exported bytes.

#include "chlist/ChannelList.h"
#include "operations/History.h"
#include "operations/Operations.h"
#include "store/Schema.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <map>
#include <vector>

namespace bench {

struct RoundTripTimes {
    double importMs = 0;
    double selectLargestMs = 0; // selection until the channel view is ready
    double numberLargestMs = 0;
    int largestView = 0;
    double exportMs = 0;
    double totalMs = 0;
};

inline double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

inline RoundTripTimes runRoundTrip(ops::Session &session, const QString &input, const QString &output)
{
    RoundTripTimes times;
    QElapsedTimer total, step;
    total.start();
    step.start();
    ops::importFile(session, input);
    times.importMs = elapsedMs(step);

    store::Table &satellites = session.table1;
    for (int row = 0; row < satellites.recordCount(); ++row) {
        satellites.moveTo(row);
        step.restart();
        ops::selectSatellite(session);
        const int rows = session.table2.recordCount();
        const double selectMs = elapsedMs(step);
        step.restart();
        ops::numberChannels(session);
        ops::recordChange(session); // the undo step the window keeps of each click
        const double numberMs = elapsedMs(step);
        if (rows > times.largestView) {
            times.largestView = rows;
            times.selectLargestMs = selectMs;
            times.numberLargestMs = numberMs;
        }
    }

    step.restart();
    ops::exportFile(session, output);
    times.exportMs = elapsedMs(step);
    times.totalMs = elapsedMs(total);
    return times;
}

// Checks an export of `input` after every satellite was numbered: the same
// bytes but for bytes 123-124 of each record, which must hold the channel's
// place by name among its satellite's active channels (0xFFFF for the rest).
// Returns an empty string when the file is right.
inline QString checkExport(const QByteArray &input, const QByteArray &output)
{
    if (output.size() != input.size())
        return QStringLiteral("size %1, expected %2").arg(output.size()).arg(input.size());
    const QByteArray header = input.left(qsizetype(chlist::kHeaderSize));
    if (output.left(header.size()) != header)
        return QStringLiteral("the header differs");
    std::map<std::uint16_t, std::vector<std::pair<QString, std::size_t>>> views;
    for (const chlist::Satellite &satellite : chlist::satellites(header))
        views[satellite.number];
    const std::size_t records = std::size_t(input.size() - header.size()) / chlist::kRecordSize;
    for (std::size_t i = 0; i < records; ++i) {
        const char *record = input.constData() + chlist::kHeaderSize + i * chlist::kRecordSize;
        auto view = views.find(chlist::recordSatNo(record));
        if (view != views.end() && chlist::recordActive(record))
            view->second.emplace_back(store::sortKey(chlist::decodeName(chlist::recordName(record))), i);
    }
    std::vector<std::uint16_t> expected(records, chlist::kNoChannelNumber);
    for (auto &[satNo, rows] : views) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t place = 0; place < rows.size(); ++place)
            expected[rows[place].second] = std::uint16_t(place + 1);
    }
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t at = chlist::kHeaderSize + i * chlist::kRecordSize;
        const char *in = input.constData() + at;
        const char *out = output.constData() + at;
        if (chlist::readU16(out + chlist::kRecordChNo) != expected[i])
            return QStringLiteral("record %1: number %2, expected %3")
                .arg(i)
                .arg(chlist::readU16(out + chlist::kRecordChNo))
                .arg(expected[i]);
        if (!std::equal(in, in + chlist::kRecordChNo, out)
            || !std::equal(in + chlist::kRecordChNo + 2, in + chlist::kRecordSize, out + chlist::kRecordChNo + 2))
            return QStringLiteral("record %1: a byte other than the number changed").arg(i);
    }
    return QString();
}

} // namespace bench
