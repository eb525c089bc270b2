#include "operations/EarlierList.h"

#include "chlist/ChannelList.h"
#include "chlist/CodePage.h"
#include "operations/FileError.h"
#include "operations/ListFile.h"
#include "operations/Message.h"
#include "operations/Satellites.h"
#include "operations/StartNumber.h"
#include "store/EditBuffer.h"
#include "store/Error.h"
#include "store/Fields.h"
#include "store/Schema.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ops {

namespace {

// The channel table's order, filter switch and current row as the user
// sees them, put back when an operation has walked every channel row.
class KeptChannelView {
public:
    // Shows every row, in the order `indexName`, until restore().
    KeptChannelView(Session &session, const QString &indexName)
        : table_(session.table2), indexName_(table_.indexName()), filtered_(table_.filtered()), row_(table_.recNo())
    {
        table_.setIndexName(indexName);
        table_.setFiltered(false);
    }
    ~KeptChannelView()
    {
        if (restored_)
            return;
        try {
            restore();
        } catch (...) {
            // The error that stopped the operation is the one to show.
        }
    }
    KeptChannelView(const KeptChannelView &) = delete;
    KeptChannelView &operator=(const KeptChannelView &) = delete;

    void restore()
    {
        restored_ = true;
        table_.setIndexName(indexName_);
        table_.setFiltered(filtered_);
        if (table_.isOpen() && row_ > 0 && row_ < table_.recordCount())
            table_.moveTo(row_);
    }

private:
    store::Table &table_;
    QString indexName_;
    bool filtered_;
    int row_;
    bool restored_ = false;
};

// A channel's name as the file holds it, for matching: every byte from
// the name's offset up to the first NUL of the record, not cut. A name that
// runs on past the channel-number field leaves the number's two bytes out
// (they differ between the lists, and a NUL among them is no end of the
// name), or a channel would not know itself once renumbered.
QByteArray matchingName(const char *record)
{
    const char *begin = record + chlist::kRecordName;
    const char *numberAt = record + chlist::kRecordChNo;
    const char *end = record + chlist::kRecordSize;
    const char *nul = std::find(begin, numberAt, '\0');
    QByteArray name(begin, qsizetype(nul - begin));
    if (nul == numberAt) {
        const char *rest = numberAt + 2;
        name.append(rest, qsizetype(std::find(rest, end, '\0') - rest));
    }
    return name;
}

using ChannelKey = std::pair<std::uint16_t, QByteArray>; // satellite number, name

// The numbered active channels of an earlier list, by satellite and name,
// each key's numbers in record order; the satellites of its header.
struct EarlierList {
    std::map<ChannelKey, std::vector<std::uint16_t>> numbers;
    std::map<std::uint16_t, int> numberedPerSatellite;
    int numbered = 0;
    std::vector<chlist::Satellite> satellites;
};

// Refuses an earlier list that is no channel list, as one that holds more
// records than any list has (its numbers are kept in memory); returns the
// warning for a partial record at its end, empty when there is none.
QString checkEarlierListShape(const QString &fileName, qint64 size, const QByteArray &header)
{
    const ListOddities odd = listOddities(size, chlist::satellites(header).size());
    QStringList refused = odd.notAList;
    const auto most = qint64(chlist::kHeaderSize + chlist::kMaxRecords * chlist::kRecordSize);
    if (size > most + qint64(chlist::kRecordSize) - 1)
        refused << QStringLiteral("в нём больше %1 записей каналов, а в списке каналов их не бывает больше")
                       .arg(chlist::kMaxRecords);
    if (!refused.isEmpty())
        throw FileError(QStringLiteral("Файл %1 не подходит как прежний список каналов: %2. Номера не изменены")
                            .arg(nativePath(fileName), refused.join(QStringLiteral("; "))),
                        fileName);
    return odd.text(fileName);
}

EarlierList readEarlierList(Session &session, const QString &fileName, const Progress &progress)
{
    ListFileReader file(fileName, tableFolderOf(session.db));
    chlist::Reader reader(file);
    QByteArray header;
    if (!reader.readHeader(header))
        throw readError(fileName, reader.errorString(), file.errorCode());
    const QString warning = checkEarlierListShape(fileName, file.sizeAtOpen(), header);
    const qint64 size = std::max<qint64>(file.sizeAtOpen(), 1);
    qint64 done = qint64(chlist::kHeaderSize);
    EarlierList list;
    list.satellites = chlist::satellites(header);
    QByteArray record;
    while (reader.nextRecord(record)) {
        const char *bytes = record.constData();
        done += qint64(chlist::kRecordSize);
        if (progress)
            progress(std::min(done, size) * 500 / size, 1000);
        if (!chlist::recordActive(bytes))
            continue;
        if (!chlist::recordHasNumber(bytes))
            continue;
        const std::uint16_t number = chlist::recordChannelNumber(bytes);
        const std::uint16_t satellite = chlist::recordSatNo(bytes);
        list.numbers[{satellite, matchingName(bytes)}].push_back(number);
        ++list.numberedPerSatellite[satellite];
        ++list.numbered;
    }
    if (reader.failed())
        throw readError(fileName, reader.errorString(), file.errorCode());
    if (!warning.isEmpty())
        session.notice += (session.notice.isEmpty() ? QString() : QStringLiteral("\n")) + warning;
    return list;
}

} // namespace

void checkEarlierList(const QString &fileName, const QString &tableFolder)
{
    ListFileReader file(fileName, tableFolder);
    chlist::Reader reader(file);
    QByteArray header;
    if (!reader.readHeader(header))
        throw readError(fileName, reader.errorString(), file.errorCode());
    checkEarlierListShape(fileName, file.sizeAtOpen(), header);
}

namespace {

// The result's entry of each satellite to number: every satellite of the
// satellite table when `satellites` is empty, else those, in that order.
std::map<std::uint16_t, std::size_t> satellitesToNumber(Session &session, const std::vector<std::uint16_t> &satellites,
                                                        EarlierNumbers &result)
{
    const std::vector<SatelliteRow> known = satelliteRows(session);
    std::map<std::uint16_t, std::size_t> slot;
    auto add = [&](std::uint16_t number) {
        if (slot.count(number))
            return;
        slot[number] = result.satellites.size();
        result.satellites.push_back({number, satelliteName(known, number), 0, 0, 0});
    };
    if (satellites.empty())
        for (const SatelliteRow &s : known)
            add(s.number);
    for (const std::uint16_t number : satellites)
        add(number);
    return slot;
}

// Every channel row in name order, as the channels to match: the active
// rows of the satellites in `slot`; empty for a row no satellite numbered
// shows. The records are read in ID order, the order they are stored in (in
// name order every record would be a seek); then the IDs alone in name
// order, the order of each satellite's view. Leaves the table in ID order.
std::vector<std::optional<ChannelToMatch>>
channelsInViewOrder(Session &session, const std::map<std::uint16_t, std::size_t> &slot, const Progress &progress)
{
    store::Table &channels = session.table2;
    std::unordered_map<std::int64_t, ChannelToMatch> byId;
    const qint64 total = std::max(1, channels.recordCount());
    qint64 seen = 0;
    channels.scan({store::field::ID, store::field::SatNo, store::field::Stat, store::field::Data},
                  [&](const store::Statement &row) {
                      if (progress)
                          progress(500 + ++seen * 400 / total, 1000);
                      const std::optional<std::uint16_t> satellite = satelliteNumber(row, 1);
                      const bool active = !row.isNull(2) && row.toDouble(2) == 1.0;
                      if (!active || !satellite || !slot.count(*satellite))
                          return;
                      int size = 0;
                      const char *data = row.blobData(3, size);
                      byId.emplace(row.toInt64(0), ChannelToMatch{row.toInt64(0), *satellite,
                                                                  size >= int(chlist::kRecordSize)
                                                                      ? std::optional<QByteArray>(matchingName(data))
                                                                      : std::nullopt});
                  });
    channels.setIndexName(store::index::ChName);
    std::vector<std::optional<ChannelToMatch>> rows;
    channels.scan({store::field::ID}, [&](const store::Statement &row) {
        const auto it = byId.find(row.toInt64(0));
        rows.push_back(it == byId.end() ? std::nullopt : std::optional<ChannelToMatch>(std::move(it->second)));
    });
    if (progress)
        progress(950, 1000);
    return rows;
}

// The earlier list's satellites the numbered list lacks (see
// EarlierNumbers::missingSatellites).
std::vector<EarlierNumbers::Satellite>
missingSatellites(const EarlierList &earlier, const std::map<std::uint16_t, std::size_t> &slot, const QString &codePage)
{
    std::vector<EarlierNumbers::Satellite> missing;
    const chlist::CodePage decoder = chlist::CodePage::named(codePage);
    for (const auto &[number, count] : earlier.numberedPerSatellite) {
        // Channels of a number the header does not name belong to no
        // satellite: they are only counted.
        const auto named = std::find_if(earlier.satellites.begin(), earlier.satellites.end(),
                                        [number = number](const chlist::Satellite &s) { return s.number == number; });
        if (slot.count(number) || named == earlier.satellites.end())
            continue;
        missing.push_back(
            {number, decoder.isValid() ? chlist::decodeName(named->name, decoder) : QString(), 0, 0, count});
    }
    return missing;
}

} // namespace

EarlierMatch
matchEarlierNumbers(const std::vector<std::optional<ChannelToMatch>> &rows,
                    const std::map<std::pair<std::uint16_t, QByteArray>, std::vector<std::uint16_t>> &earlier)
{
    EarlierMatch match;
    match.numbers.resize(rows.size());
    // The rows of each satellite and name, matched in record (ID) order
    // with the earlier list's.
    std::map<std::pair<std::uint16_t, QByteArray>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] && rows[i]->name)
            groups[{rows[i]->satellite, *rows[i]->name}].push_back(i);
    std::map<std::uint16_t, std::int64_t> highest;
    for (auto &[key, members] : groups) {
        const auto found = earlier.find(key);
        if (found == earlier.end())
            continue;
        std::sort(members.begin(), members.end(),
                  [&](std::size_t a, std::size_t b) { return rows[a]->id < rows[b]->id; });
        const std::size_t pairs = std::min(members.size(), found->second.size());
        for (std::size_t k = 0; k < pairs; ++k) {
            match.numbers[members[k]] = found->second[k];
            highest[key.first] = std::max<std::int64_t>(highest[key.first], found->second[k]);
        }
        match.taken[key.first] += int(pairs);
    }
    // The others, new to the list, after the highest number their
    // satellite took, in the view's order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i] || match.numbers[i])
            continue;
        const std::uint16_t satellite = rows[i]->satellite;
        auto it = match.last.find(satellite);
        if (it == match.last.end())
            it = match.last.emplace(satellite, highest[satellite]).first;
        match.numbers[i] = ++it->second;
        ++match.numberedNew[satellite];
    }
    for (const auto &[satellite, number] : highest)
        match.last.emplace(satellite, number);
    return match;
}

EarlierNumbers numberFromEarlierList(Session &session, const QString &earlierFile,
                                     const std::vector<std::uint16_t> &satellites, const Progress &progress)
{
    store::Table &channels = session.table2;
    if (!channels.isOpen())
        channels.first(); // the closed-table error, as Numbering gives it
    EarlierNumbers result;
    const std::map<std::uint16_t, std::size_t> slot = satellitesToNumber(session, satellites, result);
    const EarlierList earlier = readEarlierList(session, earlierFile, progress);

    KeptChannelView view(session, store::index::ID);
    store::Transaction transaction(session.db, channels.name(), channels.def());
    const EarlierMatch match = matchEarlierNumbers(channelsInViewOrder(session, slot, progress), earlier.numbers);
    int matched = 0;
    for (EarlierNumbers::Satellite &s : result.satellites) {
        const auto count = [&](const std::map<std::uint16_t, int> &counts) {
            const auto it = counts.find(s.number);
            return it == counts.end() ? 0 : it->second;
        };
        s.taken = count(match.taken);
        s.numberedNew = count(match.numberedNew);
        if (s.numberedNew > 0)
            checkNumbersFit(QStringLiteral("спутника ") + satelliteText(s.number, s.name),
                            match.last.at(s.number) - s.numberedNew + 1, s.numberedNew);
        s.notFound = count(earlier.numberedPerSatellite) - s.taken;
        matched += s.taken;
        result.taken += s.taken;
        result.numberedNew += s.numberedNew;
        result.notFound += s.notFound;
    }
    if (satellites.empty()) {
        result.notFound = earlier.numbered - matched;
        result.missingSatellites = missingSatellites(earlier, slot, session.codePage);
    }
    std::vector<std::optional<double>> numbers(match.numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (match.numbers[i])
            numbers[i] = double(*match.numbers[i]);
    channels.setNumbers(store::field::ChNo, numbers);
    transaction.commit();
    session.unsavedNumbers = true;
    view.restore();
    session.status = kStatusSave;
    return result;
}

QStringList earlierNumbersSummary(int taken, int numberedNew, int notFound)
{
    const auto verb = [](int n, const char *one, const char *many) {
        return QString::fromUtf8(pluralForm(n) == 0 ? one : many);
    };
    return {channelCount(taken) + QLatin1Char(' ') + verb(taken, "получил", "получили")
                + QStringLiteral(" прежний номер"),
            channelCount(numberedNew) + QLatin1Char(' ')
                + verb(numberedNew, "пронумерован как новый", "пронумерованы как новые"),
            channelCount(notFound) + QStringLiteral(" прежнего списка не ") + verb(notFound, "найден", "найдены")};
}

QString earlierNumbersText(const EarlierNumbers &result, const QString &earlierFile)
{
    QStringList lines = earlierNumbersSummary(result.taken, result.numberedNew, result.notFound);
    lines[1] += QStringLiteral(" (после наибольшего номера своего спутника)");
    // The earlier list's satellites this list lacks, by name.
    QStringList missing;
    for (const EarlierNumbers::Satellite &s : result.missingSatellites)
        missing << QStringLiteral("%1 — %2").arg(satelliteText(s.number, s.name), channelCount(s.notFound));
    if (!missing.isEmpty())
        lines << QStringLiteral("Спутники прежнего списка, которых нет в этом списке: ")
                     + missing.join(QStringLiteral(", "));
    return QStringLiteral("Номера взяты из файла %1.\n").arg(nativePath(earlierFile))
           + lines.join(QStringLiteral(".\n")) + QLatin1Char('.');
}

} // namespace ops
