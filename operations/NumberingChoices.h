#pragma once
// Ways of numbering besides 1, 2, 3, ...: from a chosen start number, after
// the highest number already given, and with the numbers of an earlier
// channel list (the one saved before the receiver rescanned). Also the
// check for two channels of one satellite that share a number, made before
// a save. The window and the command line both call these.

#include "operations/Operations.h"

#include <QString>
#include <QStringList>

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ops {

// Numbers the rows of the channel view start, start + 1, ... in their
// order, in one durable transaction. A start below 1, or a view whose
// last number would pass 65534, is refused before anything changes, the
// latter with a message naming the view's satellite. An empty view is
// numbered from any start: nothing changes.
void numberChannelsFrom(Session &session, std::int64_t start);

// The highest channel number in the whole channel table (every satellite,
// active or not); 0 when no channel has one.
std::int64_t highestChannelNumber(Session &session);

// Numbers the channel view after the highest channel number in the whole
// channel table (from 1 when none has one).
void continueNumbering(Session &session);

// What numbering with the numbers of an earlier list did.
struct EarlierNumbers {
    struct Satellite {
        std::uint16_t number = 0;
        QString name;
        int taken = 0;       // channels that took their earlier number
        int numberedNew = 0; // channels numbered after those, as new
        int notFound = 0;    // numbered channels of the earlier list not found
    };
    std::vector<Satellite> satellites; // in the order numbered
    int taken = 0;
    int numberedNew = 0;
    // Numbered channels of the earlier list not found; with every
    // satellite numbered, this counts those of satellites the list no
    // longer has too.
    int notFound = 0;
    // With every satellite numbered: the satellites the earlier list's
    // header names that this list lacks, each with its numbered channels in
    // `notFound`.
    std::vector<Satellite> missingSatellites;
};

// Refuses, with a FileError naming the file and the reason, an earlier list
// that is no channel list: one that cannot be read as Import reads a list,
// has no satellite in use, is shorter than a header, or holds more records
// than a list can. Reads only its header.
void checkEarlierList(const QString &fileName, const QString &tableFolder);

// Gives the active channels of the satellites `satellites` (every
// satellite of the satellite table when empty) the numbers they had in the
// channel list file `earlierFile`: a channel takes the number of the
// channel of the earlier list with the same satellite number and the same
// name (as the file holds it, not cut), the k-th of several such in record
// order taking the k-th's number; the satellite's other active channels
// are numbered after the highest number it took, in the view's order (by
// name). The earlier file is read as Import reads a list and refused as
// checkEarlierList() says; a partial record at its end is warned about in
// the session's notice. All satellites
// are numbered in one durable transaction, or none: a satellite whose
// numbers would pass 65534 is refused, with a message naming it, before
// anything changes. The channel view stays as it was. Progress counts
// thousandths of the work.
EarlierNumbers numberFromEarlierList(Session &session, const QString &earlierFile,
                                     const std::vector<std::uint16_t> &satellites = {}, const Progress &progress = {});

// A channel of the list being numbered from an earlier list: its ID, its
// satellite and its name as the record holds it (see numberFromEarlierList;
// none when the row has no channel record, so that it matches nothing).
struct ChannelToMatch {
    std::int64_t id = 0;
    std::uint16_t satellite = 0;
    std::optional<QByteArray> name;
};

// What matching gave: a number for each channel, and per satellite how many
// took an earlier number, how many were numbered as new, and the last
// number given (the highest one taken when none was new).
struct EarlierMatch {
    std::vector<std::optional<std::int64_t>> numbers;
    std::map<std::uint16_t, int> taken, numberedNew;
    std::map<std::uint16_t, std::int64_t> last;
};

// The matching of numberFromEarlierList(), on the channels to number in
// their view's order (empty entries are not numbered) and the earlier
// list's numbers by satellite and name, each in record order. The numbers
// of new channels may pass 65534: the caller refuses those.
EarlierMatch
matchEarlierNumbers(const std::vector<std::optional<ChannelToMatch>> &channels,
                    const std::map<std::pair<std::uint16_t, QByteArray>, std::vector<std::uint16_t>> &earlier);

// The message telling the user what numberFromEarlierList() did.
QString earlierNumbersText(const EarlierNumbers &result, const QString &earlierFile);
// Its counts in words: "412 каналов получили прежний номер", "3 канала
// пронумерованы как новые", "1 канал прежнего списка не найден".
QStringList earlierNumbersSummary(int taken, int numberedNew, int notFound);

// A number two or more active channels of one satellite share, as a save
// would write them.
struct DuplicateNumber {
    std::uint16_t satellite = 0;
    QString satelliteName; // empty when the satellite table has none of that number
    std::int64_t number = 0;
    QStringList channels; // their names, in name order
};

// The numbers the next Export would write twice or more for active
// channels of one satellite (as the records say: the satellite number and
// state of each channel record), by satellite and number; with
// FileNumbers::Keep, the numbers kept from the file count too. The channel
// view stays as it was.
std::vector<DuplicateNumber> findDuplicateNumbers(Session &session, FileNumbers fileNumbers = FileNumbers::Drop);

// A warning naming the satellite, the number and the first few channels of
// the first few duplicates; empty when there are none.
QString duplicateNumbersText(const std::vector<DuplicateNumber> &duplicates);

// The channels whose number from the file (bytes 123-124 as imported, not
// FF FF) the next Export would drop, writing FF FF in its place, because
// this session gave them no number.
struct DroppedNumbers {
    struct Satellite {
        std::uint16_t number = 0; // as the records say
        QString name;             // empty when the satellite table has none of that number
        int channels = 0;
    };
    int channels = 0;
    std::vector<Satellite> satellites; // the most channels first
};
DroppedNumbers findDroppedNumbers(Session &session);

// The number the file gave the channel row `id` (bytes 123-124 of its
// record as imported) when this session gave it none, so that a save keeps
// it with FileNumbers::Keep or drops it with FileNumbers::Drop; nothing when
// the session numbered the row (or cleared its number by hand), or the
// record carries no number. `hasNumber` tells whether the row's ChNo is set.
std::optional<std::uint16_t> fileNumberLeft(const Session &session, std::int64_t id, bool hasNumber,
                                            QByteArrayView record);

// "N каналов ... спутников «A» (300), ..." for the question before a save
// (the first few satellites).
QString droppedNumbersText(const DroppedNumbers &dropped);
// The same for the command line, with how to keep them.
QString droppedNumbersWarning(const DroppedNumbers &dropped);

} // namespace ops
