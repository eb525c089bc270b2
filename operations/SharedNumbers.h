#pragma once
// The check made before a save for two active channels of one satellite
// that would be written with the same number, and its warning.

#include "operations/Operations.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace ops {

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

} // namespace ops
