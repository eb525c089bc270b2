/*
 * Turns the save survey's counts of numbers about to be lost into a summary by satellite, and that
 * summary into Russian text. findDroppedNumbers gathers the data; droppedNumbersText and
 * droppedNumbersWarning word it, both through droppedSatellitesText, which relies on the order
 * findDroppedNumbers sorted the satellites into. fileNumberLeft works apart from these, on the raw
 * record of one row.
 */
#include "operations/DroppedNumbers.h"

#include "chlist/ChannelList.h"
#include "operations/Message.h"
#include "operations/Satellites.h"
#include "operations/SaveSurvey.h"
#include "operations/Session.h"

#include <QStringList>

#include <algorithm>

namespace ops {

DroppedNumbers findDroppedNumbers(Session &session)
{
    store::Table &channels = session.table2;
    if (!channels.isOpen() || !session.keptHeader)
        return {};
    const SaveSurvey &survey = surveyForSave(session);
    DroppedNumbers dropped;
    dropped.channels = survey.droppedChannels;
    std::vector<SatelliteRow> known;
    // With no satellite table open the names stay empty, and the text falls back to the bare
    // number.
    if (session.table1.isOpen())
        known = satelliteRows(session);
    for (const auto &[number, count] : survey.dropped)
        dropped.satellites.push_back({number, satelliteName(known, number), count});
    // Stable, so satellites with equal counts keep the survey's order: counts of 2, 10, 2 become
    // 10, 2, 2.
    std::stable_sort(dropped.satellites.begin(), dropped.satellites.end(),
                     [](const auto &a, const auto &b) { return a.channels > b.channels; });
    return dropped;
}

std::optional<std::uint16_t> fileNumberLeft(const Session &session, std::int64_t id, bool hasNumber,
                                            QByteArrayView record)
{
    // The length is tested first because the calls that read the record get a bare pointer and
    // cannot check it themselves.
    if (record.size() < qsizetype(chlist::kRecordSize) || session.numberGiven(id, hasNumber)
        || !chlist::recordHasNumber(record.data()))
        return std::nullopt;
    return chlist::recordChannelNumber(record.data());
}

namespace {

// "спутник «A» (300) — 10 каналов, спутник «B» (256) — 2 канала и ещё 3
// спутника": the satellites with the most dropped numbers first.
QString droppedSatellitesText(const DroppedNumbers &dropped)
{
    constexpr std::size_t kShown = 3;
    QStringList parts;
    for (std::size_t i = 0; i < dropped.satellites.size() && i < kShown; ++i) {
        const DroppedNumbers::Satellite &s = dropped.satellites[i];
        parts << QStringLiteral("спутник %1 — %2")
                     .arg(s.name.isEmpty() ? QString::number(s.number) : satelliteText(s.number, s.name),
                          channelCount(s.channels));
    }
    QString text = parts.join(QStringLiteral(", "));
    // With five satellites, three are named and the rest become «и ещё 2 спутника».
    if (dropped.satellites.size() > kShown)
        text += QStringLiteral(" и ещё ")
                + countText(qint64(dropped.satellites.size() - kShown), u"спутник", u"спутника", u"спутников");
    return text;
}

} // namespace

QString droppedNumbersText(const DroppedNumbers &dropped)
{
    // Both values go in through one arg call, which leaves a percent sign inside a satellite's
    // name alone; chained calls could take it for a placeholder.
    return QStringLiteral("%1 в этом списке без номера, а в файле номер был (%2). В таблице каналов эти "
                          "номера показаны серым.\n\n"
                          "«Оставить номера»: сохранить им номера из файла.\n"
                          "«Снять номера»: сохранить их без номера.")
        .arg(channelCount(dropped.channels), droppedSatellitesText(dropped));
}

QString droppedNumbersWarning(const DroppedNumbers &dropped)
{
    return QStringLiteral("%1 %2 без номера, хотя в файле номер был (%3). Чтобы оставить номера из файла, "
                          "добавьте --keep-numbers")
        .arg(channelCount(dropped.channels),
             pluralForm(dropped.channels) == 0 ? QStringLiteral("сохранён") : QStringLiteral("сохранены"),
             droppedSatellitesText(dropped));
}

} // namespace ops
