#include "operations/Operations.h"

#include "operations/ChannelOrder.h"
#include "operations/StartNumber.h"
#include "store/Fields.h"

namespace ops {

void selectSatellite(Session &session)
{
    session.channelGridVisible = true;
    store::Table &channels = session.table2;
    channels.open();
    // A row without a satellite number (the blank row shown before any
    // Import, or a "Позиция" the user cleared) gives a filter text the
    // parser refuses: the error is shown, and the previous filter stays.
    const QString satNo = session.table1.asText(store::field::SatNo);
    channels.setFilter(QStringLiteral("SatNo=") + satNo + QStringLiteral(" and Stat=1"));
    channels.setFiltered(true);
    session.viewSatNo = satNo;
    session.viewSatellite = QStringLiteral("«%1» (%2)").arg(session.table1.asText(store::field::SatName), satNo);
    session.status = kStatusNumber;
}

void numberChannels(Session &session, std::int64_t start)
{
    store::Table &channels = session.table2;
    // A view whose numbers would pass 65534 is refused before anything
    // changes: a save could not write them.
    channels.first();
    checkNumbersFit(viewChannelsOwner(session), start, channels.recordCount());
    // The rows are numbered by name, whatever order the grid shows; the
    // grid's order comes back afterwards.
    const QString shown = channels.indexName();
    channels.setIndexName(store::index::ChName);
    try {
        channels.first();
        // One durable commit of the channel table's file. The rows are
        // numbered in the view's order, as a walk that edits and posts each
        // one would.
        store::Transaction transaction(session.db, channels.name(), channels.def());
        channels.numberRows(store::field::ChNo, start);
        transaction.commit();
    } catch (...) {
        channels.setIndexName(shown);
        throw;
    }
    channels.setIndexName(shown);
    session.unsavedNumbers = true;
    session.status = kStatusSave;
}

void numberTyped(Session &session)
{
    store::Table &channels = session.table2;
    session.unsavedNumbers = true;
    if (channels.isNull(store::field::ID))
        return; // a row typed in by hand: it has no record to save
    const std::int64_t id = channels.asInteger(store::field::ID);
    if (channels.isNull(store::field::ChNo))
        session.clearedNumbers.insert(id);
    else
        session.clearedNumbers.erase(id);
}

} // namespace ops
