#pragma once
// Numbering with the numbers of an earlier channel list (the one saved
// before the receiver rescanned), and the words that tell what it did.

#include "operations/Operations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ops {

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

} // namespace ops
