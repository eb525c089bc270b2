#pragma once
// A walk through a working table's visible rows in its current order, as
// a loop over "first", "next" and a test for the end makes one, built on
// the cursor's first(), recNo() and moveTo(): the tests and the bench walk
// the tables so, the program itself reads them with Table::scan.

#include "store/Table.h"

#include <QString>
#include <QStringList>

namespace fixtures {

// Moves the cursor to the row after the current one, leaving a pending
// edit or insert first as any move does; false, on the last row still,
// when there is none. A closed table fails as a walk on it does.
inline bool next(store::Table &t)
{
    if (!t.isOpen())
        t.first(); // the closed table's error
    t.leaveEditMode();
    const int row = t.recNo() + 1;
    if (row >= t.recordCount())
        return false;
    t.moveTo(row);
    return true;
}

// for (Walk w(t); !w.atEnd(); w.next()): the body sees each visible row
// as the current one, from the first on.
class Walk {
public:
    explicit Walk(store::Table &t) : t_(t)
    {
        t_.first();
        end_ = t_.recordCount() == 0;
    }
    bool atEnd() const { return end_ || !t_.isOpen(); }
    void next() { end_ = !fixtures::next(t_); }

private:
    store::Table &t_;
    bool end_ = true;
};

// `field` of each visible row, as text, in the current order.
inline QStringList walk(store::Table &t, const QString &field = QStringLiteral("ChName"))
{
    QStringList values;
    for (Walk w(t); !w.atEnd(); w.next())
        values << t.asText(field);
    return values;
}

} // namespace fixtures
