#pragma once
// The whole job without the window, as a person does it there: Import a
// file, click each wanted satellite and number it, then Export.

#include "operations/NumberingChoices.h"
#include "operations/Operations.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ops {

struct NumberedSatellite {
    std::uint16_t number = 0;
    QString name;
    int channels = 0; // active channels numbered
};

// The numbers of the satellites `satellites` names, looked up in the
// header of `fileName` alone (no table is touched), each once, in the order
// given. Throws store::Failure for a name or number the file does not hold.
// Empty when the file cannot be read: Import then reports why.
std::vector<std::uint16_t> findSatellites(const QString &fileName, const QStringList &satellites,
                                          const QString &codePage);

// Imports `fileName`, selects and numbers each satellite named in
// `satellites` (a satellite number such as "300", or a name as the
// satellite grid shows it) in the order given, or every satellite in the
// grid's order when the list is empty, and exports to `output`.
// Satellites are looked up in the file before anything is written: an
// unknown one is an error that leaves the tables and every file untouched.
std::vector<NumberedSatellite> renumber(Session &session, const QString &fileName, const QStringList &satellites,
                                        const QString &output, const Progress &progress = {});

// How the satellites are numbered.
struct RenumberOptions {
    // Each satellite's first number (1 ... 65534).
    std::int64_t start = 1;
    // One sequence: each satellite after the highest number given so far,
    // the first from `start`.
    bool continueAcross = false;
    // The numbers of this earlier channel list (see numberFromEarlierList);
    // not with `start` or `continueAcross`.
    QString numbersFrom;
    // Told, before the file is saved, of numbers two active channels of one
    // satellite share; the save goes ahead.
    std::function<void(const std::vector<DuplicateNumber> &)> duplicatesFound;
    // What becomes of the numbers the file had in the records left
    // unnumbered (those of the satellites not numbered, inactive channels).
    FileNumbers fileNumbers = FileNumbers::Drop;
    // Told, before the file is saved, of the file's numbers the save drops;
    // the save goes ahead.
    std::function<void(const DroppedNumbers &)> numbersDropped;
};

struct RenumberResult {
    std::vector<NumberedSatellite> satellites;
    std::optional<EarlierNumbers> earlier; // with `numbersFrom`
};

// renumber() with a choice of numbers. A numbering that would pass 65534
// is refused before any satellite is numbered and before any file is
// written; an earlier list that cannot be read is refused before the
// working tables are touched.
RenumberResult renumber(Session &session, const QString &fileName, const QStringList &satellites, const QString &output,
                        const RenumberOptions &options, const Progress &progress = {});

} // namespace ops
