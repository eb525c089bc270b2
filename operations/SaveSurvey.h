#pragma once
// What the checks before a save need of the channel records, taken in one
// read of them and kept until a row changes: the window asks about the
// file's numbers a save would drop, then checks for shared numbers with
// the answer, and neither reads the records again.

#include <cstdint>
#include <map>
#include <vector>

namespace ops {

class Session;

struct SaveSurvey {
    // An active channel and the number a save writes for it: its own, or,
    // with `fromFile`, the file's where a save keeps it (FileNumbers::Keep;
    // the row has none of its own and this session gave it none).
    struct Numbered {
        std::uint16_t satellite = 0; // as the record says
        std::int64_t number = 0;
        std::int64_t id = 0;
        bool fromFile = false;
    };
    std::vector<Numbered> numbered; // in ID order
    // The channels whose number from the file a save with FileNumbers::Drop
    // drops (see fileNumberLeft), by satellite as the records say, and
    // their count.
    std::map<std::uint16_t, int> dropped;
    int droppedChannels = 0;

    // The state of the channel rows it was taken of.
    std::uint64_t dataGeneration = 0;
    std::size_t clearedNumbers = 0;
};

// The survey of the channel table as it is now: the one kept in the session
// while no channel row has changed since it was taken, else a new one (the
// one read of every record). The table must be open.
const SaveSurvey &surveyForSave(Session &session);

} // namespace ops
