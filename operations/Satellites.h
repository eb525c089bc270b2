#pragma once
// The satellites as the numberings and the checks before a save name them:
// what makes a value a satellite number, and the satellite table's
// numbers with their names.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace store {
class Statement;
}

namespace ops {

class Session;

// A value of a SatNo field (or a number the user typed) as a satellite
// number: a whole number from 0 to 65535, the two bytes a channel record
// and the header hold it in; nothing for any other value.
std::optional<std::uint16_t> satelliteNumber(double value);
// The same for column `column` of a row read from a table; nothing when it
// is empty.
std::optional<std::uint16_t> satelliteNumber(const store::Statement &row, int column);

// A satellite of the satellite table: its number, its name and the grid's
// row that first has that number.
struct SatelliteRow {
    std::uint16_t number = 0;
    QString name;
    int row = 0;
};

// The satellites of the satellite table, each number once, in the grid's
// order; a row whose SatNo is no satellite number is left out. The grid's
// current row stays current. Throws the closed-table error when the table
// is closed.
std::vector<SatelliteRow> satelliteRows(Session &session);

// The name `rows` give satellite `number`; empty when none has it.
QString satelliteName(const std::vector<SatelliteRow> &rows, std::uint16_t number);

// "«Astra 19.2E» (300)", as messages name a satellite.
QString satelliteText(std::uint16_t number, const QString &name);

} // namespace ops
