#pragma once
// Finding a row of a table's view by a name: the name matches where the
// text is anywhere in it, compared as the names are ordered (letter case
// and the difference of Ё and Е ignored).

#include "store/Table.h"

#include <QString>

#include <optional>

namespace ops {

enum class FindDirection { Forward, Backward };

// The first visible row from `from` on (or back), going round past the end,
// whose `field` contains `text`; `from` itself comes first with
// `includeFrom`, last otherwise. Nothing when no row matches or `text` is
// empty. The cursor stays on its row.
std::optional<int> findRow(store::Table &table, const QString &field, const QString &text, int from,
                           FindDirection direction, bool includeFrom);

} // namespace ops
