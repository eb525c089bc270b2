#pragma once
// Numbering from a chosen start number and after the highest number
// already given, and the bound every numbering keeps: no number past 65534,
// the highest a channel record can hold.

#include "operations/Session.h"

#include <QString>

#include <cstdint>

namespace ops {

// Refuses, before anything changes, a numbering that would give `count`
// channels the numbers `first`, `first` + 1, ... past 65534; `whose` names
// them in the message ("спутника «Hotbird» (300)", "всех спутников").
void checkNumbersFit(const QString &whose, std::int64_t first, std::int64_t count);

// The channels of the channel view as the refusal above names them: those
// of its satellite when the view shows one, else those of every satellite.
QString viewChannelsOwner(const Session &session);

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

} // namespace ops
