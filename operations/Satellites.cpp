/*
 * Checks values read as satellite numbers and builds the list of numbered satellites that names
 * are looked up in. Both the list and single values pass the same check, so a number that does not
 * fit 16 bits is left out rather than wrapped.
 */
#include "operations/Satellites.h"

#include "operations/Session.h"
#include "store/Fields.h"
#include "store/Statement.h"

#include <algorithm>
#include <cmath>

namespace ops {

std::optional<std::uint16_t> satelliteNumber(double value)
{
    // NaN fails both comparisons, so the negated test refuses it too. The range has to hold before
    // the cast, which is undefined outside it: 300 passes, 300.5 and 65536 do not.
    if (!(value >= 0 && value <= 0xFFFF) || value != std::floor(value))
        return std::nullopt;
    return std::uint16_t(value);
}

std::optional<std::uint16_t> satelliteNumber(const store::Statement &row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return satelliteNumber(row.toDouble(column));
}

std::vector<SatelliteRow> satelliteRows(Session &session)
{
    store::Table &grid = session.table1;
    const int current = grid.recNo();
    std::vector<SatelliteRow> rows;
    int row = 0;
    grid.scan({store::field::SatNo, store::field::SatName}, [&](const store::Statement &values) {
        // Counted before a row can be skipped, so it stays the row's place in the scan.
        const int at = row++;
        const std::optional<std::uint16_t> number = satelliteNumber(values, 0);
        if (!number)
            return;
        if (std::none_of(rows.begin(), rows.end(), [&](const SatelliteRow &r) { return r.number == *number; }))
            rows.push_back({*number, values.toText(1), at});
    });
    if (current >= 0)
        grid.moveTo(current);
    return rows;
}

QString satelliteName(const std::vector<SatelliteRow> &rows, std::uint16_t number)
{
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const SatelliteRow &r) { return r.number == number; });
    return it == rows.end() ? QString() : it->name;
}

QString satelliteText(std::uint16_t number, const QString &name)
{
    return QStringLiteral("«%1» (%2)").arg(name).arg(number);
}

} // namespace ops
