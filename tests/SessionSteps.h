#pragma once
// Steps on a session as the window takes them, for the operation-level
// tests: a click on a satellite, and the channel view as the grid shows it.

#include "TableWalk.h"
#include "operations/Operations.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace fixtures {

// Makes the satellite row with this number current, as a click would, and
// selects it.
inline void clickSatellite(ops::Session &s, int satNo)
{
    store::Table &t = s.table1;
    for (fixtures::Walk w(t); !w.atEnd(); w.next())
        if (t.asInteger(QStringLiteral("SatNo")) == satNo)
            return ops::selectSatellite(s);
    FAIL() << "no satellite " << satNo;
}

// The channel view: "number name" per row, in its order.
inline QStringList view(ops::Session &s)
{
    QStringList rows;
    store::Table &t = s.table2;
    for (fixtures::Walk w(t); !w.atEnd(); w.next())
        rows << t.asText(QStringLiteral("ChNo")) + QLatin1Char(' ') + t.asText(QStringLiteral("ChName"));
    return rows;
}

} // namespace fixtures
