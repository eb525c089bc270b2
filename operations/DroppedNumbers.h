#pragma once
// The check made before a save for the numbers the file had that the save
// would drop, and the question and the warning that tell of them.

#include "operations/Operations.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ops {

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
