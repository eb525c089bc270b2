#include "operations/Operations.h"

namespace ops {

void selectSatellite(Session &session)
{
    // A row without a satellite number (the blank row shown before any
    // Import) selects nothing.
    const QString satNo = session.table1.asText(QStringLiteral("SatNo"));
    if (satNo.isEmpty())
        return;
    session.channelGridVisible = true;
    store::Table &channels = session.table2;
    channels.open();
    channels.setFilter(QStringLiteral("SatNo=") + satNo + QStringLiteral(" and Stat=1"));
    channels.setFiltered(true);
    session.status = kStatusNumber;
}

void numberChannels(Session &session)
{
    store::Table &channels = session.table2;
    channels.first();
    // One durable commit of the channel table's file.
    store::Transaction transaction(session.db, channels.name(), channels.def());
    std::int64_t counter = 0;
    while (!channels.eof()) {
        channels.edit();
        channels.setInteger(QStringLiteral("ChNo"), ++counter);
        channels.post();
        channels.next();
    }
    transaction.commit();
    session.status = kStatusSave;
}

} // namespace ops
