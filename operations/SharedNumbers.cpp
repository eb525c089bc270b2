/*
 * Finds the channels of one satellite that a save would write with the same number, and words the
 * result for the user. The numbers come from the session's save survey and are sorted so that
 * equal pairs of satellite and number lie side by side; a run of two or more becomes one
 * DuplicateNumber. The text is made from that result alone, without reading the tables again.
 */
#include "operations/SharedNumbers.h"

#include "operations/Message.h"
#include "operations/Satellites.h"
#include "operations/SaveSurvey.h"
#include "operations/Session.h"
#include "store/Fields.h"
#include "store/Schema.h"

#include <algorithm>
#include <tuple>

namespace ops {

std::vector<DuplicateNumber> findDuplicateNumbers(Session &session, FileNumbers fileNumbers)
{
    store::Table &channels = session.table2;
    if (!channels.isOpen())
        return {};
    // The numbers the save writes, in ID order; with FileNumbers::Keep the
    // file's numbers it keeps too.
    std::vector<SaveSurvey::Numbered> written;
    // Copied because the survey stays in the session, in ID order, for later checks.
    for (const SaveSurvey::Numbered &n : surveyForSave(session).numbered)
        if (!n.fromFile || fileNumbers == FileNumbers::Keep)
            written.push_back(n);
    // Stable, so the channels of one run stay in ID order, and those with equal names still do
    // after the sort by name below.
    std::stable_sort(written.begin(), written.end(), [](const auto &a, const auto &b) {
        return std::tie(a.satellite, a.number) < std::tie(b.satellite, b.number);
    });

    std::vector<SatelliteRow> known;
    // satelliteRows throws on a closed table. Without it the duplicates are still found, only with
    // empty satellite names.
    if (session.table1.isOpen())
        known = satelliteRows(session);
    std::vector<DuplicateNumber> duplicates;
    for (auto first = written.begin(); first != written.end();) {
        // Finds the end of the run that starts at first. For numbers 1, 1, 2 of one satellite, the
        // first run has two entries and is reported, the second has one and is not. As first
        // matches itself, last lies beyond it and the loop moves on.
        const auto last = std::find_if(first, written.end(), [&](const SaveSurvey::Numbered &n) {
            return n.satellite != first->satellite || n.number != first->number;
        });
        if (last - first >= 2) {
            DuplicateNumber d;
            d.satellite = first->satellite;
            d.number = first->number;
            d.satelliteName = satelliteName(known, d.satellite);
            for (auto it = first; it != last; ++it)
                d.channels << channels.textById(store::field::ChName, it->id);
            // Listed by name, as the channel view shows them.
            std::stable_sort(d.channels.begin(), d.channels.end(),
                             [](const QString &a, const QString &b) { return store::sortKey(a) < store::sortKey(b); });
            duplicates.push_back(std::move(d));
        }
        first = last;
    }
    return duplicates;
}

QString duplicateNumbersText(const std::vector<DuplicateNumber> &duplicates)
{
    if (duplicates.empty())
        return {};
    constexpr std::size_t kShown = 5;
    constexpr qsizetype kChannelsShown = 3;
    QStringList lines;
    for (std::size_t i = 0; i < duplicates.size() && i < kShown; ++i) {
        const DuplicateNumber &d = duplicates[i];
        QStringList names;
        for (qsizetype k = 0; k < d.channels.size() && k < kChannelsShown; ++k)
            names << QStringLiteral("«%1»").arg(d.channels[k]);
        // One arg call with all three strings replaces the markers in a single pass, so a "%1"
        // inside a channel name stays as it is.
        QString line = QStringLiteral("спутник %1, номер %2: %3")
                           .arg(d.satelliteName.isEmpty() ? QString::number(d.satellite)
                                                          : satelliteText(d.satellite, d.satelliteName),
                                QString::number(d.number), names.join(QStringLiteral(", ")));
        if (d.channels.size() > kChannelsShown)
            line += QStringLiteral(" и ещё ") + channelCount(d.channels.size() - kChannelsShown);
        lines << line;
    }
    // With 7 duplicates, five get a line and this one counts the other 2.
    if (duplicates.size() > kShown)
        lines << QStringLiteral("и ещё ")
                     + countText(qint64(duplicates.size() - kShown), u"номер", u"номера", u"номеров");
    return QStringLiteral("Один номер у нескольких каналов одного спутника:\n") + lines.join(QLatin1Char('\n'));
}

} // namespace ops
