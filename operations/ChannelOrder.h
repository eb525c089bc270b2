#pragma once
// The channel view in number order, and moving a channel within it: by
// swapping its number with its neighbour's, or by giving it a number that
// another shown channel has and moving those from it on down by one. Name
// order stays the default, and the order every numbering walks in.

#include "operations/Session.h"
#include "store/Fields.h"

#include <QString>

namespace ops {

// Shows the channel view in `indexName`'s order (store::index::ChName or
// store::index::ChNo), keeping the current channel current.
void showChannelsInOrder(Session &session, const QString &indexName);
// In number order, swaps the current channel's number with that of the
// channel `step` (-1 above, +1 below) places from it, in one durable
// commit; the current channel stays current at its new place. Nothing
// happens in name order, at either end of the view, or when either of the
// two has no number.
void moveChannel(Session &session, int step);
// Whether another channel of the view has the current channel's number.
bool numberTakenInView(Session &session);
// Every other channel of the view whose number is the current channel's
// or higher gets one more, in one durable commit. Refused, with nothing
// changed, when a number would pass 65534.
void shiftFollowingChannels(Session &session);

} // namespace ops
