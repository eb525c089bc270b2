/*
 * Settles the start number for numbering the channel view and refuses one that cannot be used,
 * throwing store::Failure with a message for the user. Continuing after the highest number takes
 * the same path as a chosen start, and numberChannels() then gives out the numbers. The bound
 * check and the wording of whose channels are meant are kept as functions of their own.
 */
#include "operations/StartNumber.h"

#include "chlist/ChannelList.h"
#include "operations/Message.h"
#include "operations/Operations.h"
#include "store/EditBuffer.h"
#include "store/Failure.h"
#include "store/Fields.h"

#include <algorithm>
#include <optional>

namespace ops {

void checkNumbersFit(const QString &whose, std::int64_t first, std::int64_t count)
{
    // The first channel takes `first` itself, so the last gets first + count - 1: 10 channels from
    // 65525 end at 65534 and pass, 11 would end at 65535 and are refused. Without channels there
    // is no last number, and any start passes.
    if (count <= 0 || first + count - 1 <= chlist::kMaxChannelNumber)
        return;
    throw store::Failure(QStringLiteral("Каналы %1 нельзя пронумеровать с номера %2: %3 %4 бы номера "
                                        "до %5, а наибольший номер, который можно записать в файл, — %6. "
                                        "Номера не изменены")
                             .arg(whose, QString::number(first), channelCount(count),
                                  pluralForm(count) == 0 ? QStringLiteral("получил") : QStringLiteral("получили"),
                                  QString::number(first + count - 1), QString::number(chlist::kMaxChannelNumber)));
}

QString viewChannelsOwner(const Session &session)
{
    return session.table2.filtered() && !session.viewSatellite.isEmpty()
               ? QStringLiteral("спутника ") + session.viewSatellite
               : QStringLiteral("всех спутников");
}

void numberChannelsFrom(Session &session, std::int64_t start)
{
    if (start < 1)
        throw store::Failure(QStringLiteral("Начальный номер %1 не подходит: номер канала должен быть от 1 до %2. "
                                            "Номера не изменены")
                                 .arg(QString::number(start), QString::number(chlist::kMaxChannelNumber)));
    // Numbering refuses a view whose numbers would pass 65534.
    numberChannels(session, start);
}

std::int64_t highestChannelNumber(Session &session)
{
    // No value, or a negative highest, counts as 0, so continuing starts at 1 at the lowest.
    const std::optional<double> highest = session.table2.maximum(store::field::ChNo);
    return highest ? std::max<std::int64_t>(0, store::toInteger(*highest)) : 0;
}

void continueNumbering(Session &session)
{
    // A closed table fails here as Numbering does, before the highest
    // number is looked for.
    session.table2.first();
    numberChannelsFrom(session, highestChannelNumber(session) + 1);
}

} // namespace ops
