/*
 * Searches a table's view by reading one field of its rows in a single scan, noting which match,
 * then walking those marks in a circle from the starting row.
 */
#include "operations/Find.h"

#include "store/Schema.h"

#include <algorithm>
#include <vector>

namespace ops {

std::optional<int> findRow(store::Table &table, const QString &field, const QString &text, int from,
                           FindDirection direction, bool includeFrom)
{
    const QString wanted = store::sortKey(text);
    if (wanted.isEmpty() || !table.isOpen())
        return std::nullopt;
    // The row number is taken before the scan so the cursor can be put back; a negative one leaves
    // nothing to return to.
    const int current = table.recNo();
    std::vector<bool> matches;
    table.scan({field},
               [&](const store::Statement &row) { matches.push_back(store::sortKey(row.toText(0)).contains(wanted)); });
    if (current >= 0)
        table.moveTo(current);
    const int count = int(matches.size());
    if (count == 0)
        return std::nullopt;
    const int step = direction == FindDirection::Forward ? 1 : -1;
    const int start = std::clamp(from, 0, count - 1);
    for (int i = includeFrom ? 0 : 1; i <= count; ++i) {
        // The second modulo brings negative remainders back into range: with 5 rows, start 1 and
        // two steps back, -1 becomes row 4. At i == count the walk is at `start` again, which is
        // how it comes last without `includeFrom`.
        const int row = ((start + step * i) % count + count) % count;
        if (matches[std::size_t(row)])
            return row;
    }
    return std::nullopt;
}

} // namespace ops
