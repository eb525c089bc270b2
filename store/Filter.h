#pragma once
// The filter language of the working tables: comparisons joined by "and",
// for example "SatNo=300 and Stat=1". A comparison is a field name, "=",
// and an operand: a number, or a word naming another field. "and" and field
// names match without regard to letter case. An empty text selects nothing out.
//
// A filter is parsed into a structure and run with bound values; no text of
// it ever reaches SQL.

#include "store/Schema.h"

#include <QString>

#include <vector>

namespace store {

struct Comparison {
    int field = -1;      // index into the table's fields
    int otherField = -1; // the operand when it names a field, else -1
    double number = 0;   // the operand when it is a number
};

struct Filter {
    std::vector<Comparison> comparisons;

    // Throws Error ("Field 'x' not found", or an invalid expression) with
    // `owner` in front.
    static Filter parse(const QString &text, const TableDef &table, const QString &owner);

    // "WHERE ..." over the table's columns with one ? per number operand
    // (empty when there is nothing to compare), and the values to bind.
    QString whereSql(const TableDef &table) const;
    std::vector<double> values() const;
};

} // namespace store
