#include "operations/SaveSurvey.h"

#include "chlist/ChannelList.h"
#include "operations/DroppedNumbers.h"
#include "operations/Session.h"
#include "store/EditBuffer.h"
#include "store/Fields.h"
#include "store/Schema.h"

namespace ops {

const SaveSurvey &surveyForSave(Session &session)
{
    store::Table &channels = session.table2;
    // A pending edit is posted by the read below: the rows are judged as a
    // save writes them.
    channels.leaveEditMode();
    if (const std::shared_ptr<const SaveSurvey> &kept = session.saveSurvey;
        kept && kept->dataGeneration == channels.dataGeneration()
        && kept->clearedNumbers == session.clearedNumbers.size())
        return *kept;

    auto survey = std::make_shared<SaveSurvey>();
    // The rows the save writes, as it reads them: in ID order, with their
    // records.
    store::Transaction reading(session.db, channels.name(), store::Transaction::Read);
    channels.scanBlobsById(store::field::ChNo, [&](const store::Table::IdBlob &row) {
        // A row without a channel record is not written: it neither shares
        // nor drops a number.
        if (row.size < int(chlist::kRecordSize))
            return;
        const std::uint16_t satellite = chlist::recordSatNo(row.data);
        if (fileNumberLeft(session, row.id, row.number.has_value(), QByteArrayView(row.data, row.size))) {
            ++survey->dropped[satellite];
            ++survey->droppedChannels;
        }
        if (!chlist::recordActive(row.data))
            return;
        if (row.number) {
            if (const std::int64_t number = store::toInteger(*row.number); number != 0)
                survey->numbered.push_back({satellite, number, row.id, false});
        } else if (!session.numberGiven(row.id, false) && chlist::recordHasNumber(row.data)) {
            survey->numbered.push_back({satellite, chlist::recordChannelNumber(row.data), row.id, true});
        }
    });
    reading.commit();
    survey->dataGeneration = channels.dataGeneration();
    survey->clearedNumbers = session.clearedNumbers.size();
    session.saveSurvey = survey;
    return *survey;
}

} // namespace ops
