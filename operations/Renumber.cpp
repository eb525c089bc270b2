#include "operations/Renumber.h"
#include "operations/FileError.h"

#include "chlist/ChannelList.h"
#include "chlist/CodePage.h"
#include "operations/ListFile.h"
#include "operations/Satellites.h"
#include "store/Error.h"
#include "store/Fields.h"

#include <QDir>

#include <algorithm>
#include <optional>

namespace ops {

namespace {

struct Known {
    std::uint16_t number;
    QString name;
};

// The header as Import will read it. Nothing when the file cannot be
// read: Import then reports why.
std::optional<QByteArray> headerOf(const QString &fileName)
{
    const std::optional<ListHeader> read = readListHeader(fileName, store::Database::workingFolder());
    return read ? std::optional(read->header) : std::nullopt;
}

std::optional<std::vector<Known>> satellitesInFile(const QString &fileName, const QString &codePage)
{
    std::vector<Known> known;
    const std::optional<QByteArray> header = headerOf(fileName);
    if (!header)
        return std::nullopt;
    const chlist::CodePage decoder = chlist::CodePage::named(codePage);
    if (!decoder.isValid())
        return known;
    for (const chlist::Satellite &satellite : chlist::satellites(*header))
        known.push_back({satellite.number, chlist::decodeName(satellite.name, decoder)});
    return known;
}

// The satellite numbers the user's words name, each once, in the order
// given. A word that is a number picks that satellite; otherwise it is a
// name, matched exactly or, failing that, without regard to letter case.
std::vector<std::uint16_t> resolve(const QStringList &wanted, const std::vector<Known> &known, const QString &fileName)
{
    std::vector<std::uint16_t> numbers;
    auto add = [&](std::uint16_t number) {
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end())
            numbers.push_back(number);
    };
    for (const QString &word : wanted) {
        const QString text = word.trimmed();
        bool isNumber = false;
        const uint value = text.toUInt(&isNumber);
        const std::optional<std::uint16_t> number = isNumber ? satelliteNumber(double(value)) : std::nullopt;
        std::vector<std::uint16_t> found;
        for (const Known &k : known)
            if (number && k.number == *number)
                found.push_back(k.number);
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            if (!found.empty())
                break;
            for (const Known &k : known)
                if (k.name.compare(text, cs) == 0)
                    found.push_back(k.number);
        }
        if (found.empty()) {
            QStringList names;
            for (const Known &k : known)
                names << QStringLiteral("%1 (%2)").arg(k.name).arg(k.number);
            throw store::Failure(QStringLiteral("Спутника «%1» нет в файле %2. Спутники в файле: %3")
                                     .arg(word, nativePath(fileName),
                                          names.isEmpty() ? QStringLiteral("нет ни одного") : names.join(u", ")));
        }
        for (const std::uint16_t n : found)
            add(n);
    }
    return numbers;
}

} // namespace

std::vector<std::uint16_t> findSatellites(const QString &fileName, const QStringList &satellites,
                                          const QString &codePage)
{
    if (satellites.isEmpty())
        return {};
    const std::optional<std::vector<Known>> known = satellitesInFile(fileName, codePage);
    if (!known)
        return {};
    return resolve(satellites, *known, fileName);
}

std::vector<NumberedSatellite> renumber(Session &session, const QString &fileName, const QStringList &satellites,
                                        const QString &output, const Progress &progress)
{
    return renumber(session, fileName, satellites, output, RenumberOptions(), progress).satellites;
}

namespace {

// Numbers the satellites `wanted`, each as a click on its row and a
// numbering from its start would; every start is checked before any
// satellite is numbered.
std::vector<NumberedSatellite> numberEach(Session &session, const std::vector<SatelliteRow> &rows,
                                          const std::vector<std::uint16_t> &wanted, const RenumberOptions &options)
{
    store::Table &grid = session.table1;
    auto select = [&](std::uint16_t number) {
        const auto it =
            std::find_if(rows.begin(), rows.end(), [&](const SatelliteRow &r) { return r.number == number; });
        if (it == rows.end())
            return false; // cannot happen: the rows come from the same header
        grid.moveTo(it->row);
        selectSatellite(session);
        return true;
    };
    std::vector<std::int64_t> starts;
    std::int64_t next = options.start;
    for (const std::uint16_t number : wanted) {
        if (!select(number))
            continue;
        const std::int64_t start = options.continueAcross ? next : options.start;
        const int count = session.table2.recordCount();
        checkNumbersFit(viewChannelsOwner(session), start, count);
        starts.push_back(start);
        next = start + count;
    }
    std::vector<NumberedSatellite> numbered;
    std::size_t i = 0;
    for (const std::uint16_t number : wanted) {
        if (!select(number))
            continue;
        numberChannelsFrom(session, starts[i++]);
        numbered.push_back({number, grid.asText(store::field::SatName), session.table2.recordCount()});
    }
    return numbered;
}

} // namespace

RenumberResult renumber(Session &session, const QString &fileName, const QStringList &satellites, const QString &output,
                        const RenumberOptions &options, const Progress &progress)
{
    if (!options.numbersFrom.isEmpty() && (options.continueAcross || options.start != 1))
        throw store::Failure(QStringLiteral("Номера из другого списка нельзя сочетать с начальным номером "
                                            "или продолжением нумерации"));
    std::vector<std::uint16_t> wanted = findSatellites(fileName, satellites, session.codePage);
    // A file without a satellite in use is no channel list to number: it is
    // refused before the tables are touched, and nothing is written.
    if (const std::optional<QByteArray> header = headerOf(fileName); header && chlist::satellites(*header).empty())
        throw FileError(QStringLiteral("В файле %1 нет ни одного спутника: похоже, это не файл каналов "
                                       "(chlist.chl). Ничего не записано")
                            .arg(nativePath(fileName)),
                        fileName);
    // An earlier list that cannot be read, or is no list, is refused before
    // the tables are touched (it is read again, in full, when numbering).
    if (!options.numbersFrom.isEmpty())
        checkEarlierList(options.numbersFrom, tableFolderOf(session.db));

    importFile(session, fileName, progress);
    if (!satellites.isEmpty() && wanted.empty()) // the file could not be read before
        wanted = findSatellites(fileName, satellites, session.codePage);

    // The satellite grid's rows, as a click would make each one current.
    const std::vector<SatelliteRow> rows = satelliteRows(session);
    if (satellites.isEmpty())
        for (const SatelliteRow &r : rows)
            wanted.push_back(r.number);

    RenumberResult result;
    if (!options.numbersFrom.isEmpty()) {
        // Every satellite at once when none is named, as the window does.
        EarlierNumbers earlier = numberFromEarlierList(session, options.numbersFrom,
                                                       satellites.isEmpty() ? std::vector<std::uint16_t>() : wanted);
        for (const EarlierNumbers::Satellite &s : earlier.satellites)
            result.satellites.push_back({s.number, s.name, s.taken + s.numberedNew});
        result.earlier = std::move(earlier);
    } else {
        result.satellites = numberEach(session, rows, wanted, options);
    }

    if (options.numbersDropped && options.fileNumbers == FileNumbers::Drop) {
        const DroppedNumbers dropped = findDroppedNumbers(session);
        if (dropped.channels > 0)
            options.numbersDropped(dropped);
    }
    if (options.duplicatesFound) {
        const std::vector<DuplicateNumber> duplicates = findDuplicateNumbers(session, options.fileNumbers);
        if (!duplicates.empty())
            options.duplicatesFound(duplicates);
    }
    exportFile(session, output, progress, options.fileNumbers);
    return result;
}

} // namespace ops
