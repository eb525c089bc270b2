#pragma once
// Channel rows added to the channel table through its cursor, as the grid
// adds them.

#include "store/Table.h"

#include <QString>

namespace fixtures {

inline void addChannel(store::Table &t, const QString &name, int satNo = 300, int stat = 1)
{
    t.insert();
    t.setInteger(QStringLiteral("Stat"), stat);
    t.setInteger(QStringLiteral("SatNo"), satNo);
    t.setString(QStringLiteral("ChName"), name);
    t.post();
}

// "c", "a" and "b" on satellite 300 and "other" on 400, the table showing
// satellite 300's active channels.
inline void addThreeAndOther(store::Table &t)
{
    for (const char *name : {"c", "a", "b"})
        addChannel(t, QString::fromUtf8(name));
    addChannel(t, QStringLiteral("other"), 400);
    t.setFilter(QStringLiteral("SatNo=300 and Stat=1"));
    t.setFiltered(true);
}

} // namespace fixtures
