/*
 * Reads the channel numbers of the view's rows, works out new ones in memory and writes back just
 * the changed rows in one transaction. moveChannel and shiftFollowingChannels both take that path,
 * through viewNumbers and writeNumbers, and write nothing until their checks have passed.
 * numberTakenInView only reads, so it can be asked before a shift.
 */
#include "operations/ChannelOrder.h"

#include "chlist/Layout.h"
#include "store/Failure.h"
#include "store/Fields.h"

#include <unordered_map>

namespace ops {

namespace {

// The view's rows in order: ID and number (none when empty). The cursor
// stays on its row.
std::vector<std::pair<std::int64_t, std::optional<double>>> viewNumbers(store::Table &channels)
{
    const int current = channels.recNo();
    std::vector<std::pair<std::int64_t, std::optional<double>>> rows;
    channels.scan({store::field::ID, store::field::ChNo}, [&](const store::Statement &row) {
        rows.emplace_back(row.toInt64(0), row.isNull(1) ? std::nullopt : std::optional<double>(row.toDouble(1)));
    });
    // A negative position means no row was current, so there is none to go back to.
    if (current >= 0)
        channels.moveTo(current);
    return rows;
}

// Writes the numbers of `numbers` (by ID) in one durable commit.
void writeNumbers(Session &session, const std::unordered_map<std::int64_t, double> &numbers)
{
    store::Table &channels = session.table2;
    const int field = channels.def().fieldIndex(store::field::ChNo);
    std::vector<store::Table::RowFields> rows;
    for (const auto &[id, number] : numbers)
        rows.push_back({id, {{field, number}}});
    store::Transaction transaction(session.db, channels.name(), channels.def());
    channels.restore({}, rows, {});
    transaction.commit();
    session.status = kStatusSave;
}

} // namespace

void showChannelsInOrder(Session &session, const QString &indexName)
{
    session.table2.setIndexName(indexName);
}

void moveChannel(Session &session, int step)
{
    store::Table &channels = session.table2;
    if (!channels.isOpen() || channels.indexName() != store::index::ChNo)
        return;
    channels.leaveEditMode();
    const int row = channels.recNo();
    const auto rows = viewNumbers(channels);
    // recNo counts from 0 in the same order as rows, so it serves as an index there. On row 0 a
    // step of -1 gives -1, outside the list, and nothing is written.
    const int other = row + step;
    if (row < 0 || other < 0 || other >= int(rows.size()))
        return;
    const auto &[id, number] = rows[std::size_t(row)];
    const auto &[otherId, otherNumber] = rows[std::size_t(other)];
    if (!number || !otherNumber)
        return;
    writeNumbers(session, {{id, *otherNumber}, {otherId, *number}});
}

bool numberTakenInView(Session &session)
{
    store::Table &channels = session.table2;
    if (!channels.isOpen() || channels.isNull(store::field::ChNo) || channels.isNull(store::field::ID))
        return false;
    const std::int64_t id = channels.asInteger(store::field::ID);
    const double number = double(channels.asInteger(store::field::ChNo));
    for (const auto &[otherId, otherNumber] : viewNumbers(channels))
        if (otherId != id && otherNumber == number)
            return true;
    return false;
}

// Expects an open table whose current row has an ID and a number. With 5 on the current row,
// others at 5, 6 and 9 become 6, 7 and 10: gaps are kept, and rows below 5 or without a number
// stay.
void shiftFollowingChannels(Session &session)
{
    store::Table &channels = session.table2;
    const std::int64_t id = channels.asInteger(store::field::ID);
    const double from = double(channels.asInteger(store::field::ChNo));
    std::unordered_map<std::int64_t, double> numbers;
    for (const auto &[otherId, number] : viewNumbers(channels)) {
        if (otherId == id || !number || *number < from)
            continue;
        // Tested while the new numbers are still only in memory, so one row at the limit stops the
        // whole shift: 65533 may become 65534, but 65534 goes no higher.
        if (*number + 1 > chlist::kMaxChannelNumber)
            throw store::Failure(
                QStringLiteral("Каналы нельзя сдвинуть: номер %1 стал бы больше %2. Номера не изменены")
                    .arg(QString::number(*number + 1), QString::number(chlist::kMaxChannelNumber)));
        numbers.emplace(otherId, *number + 1);
    }
    if (!numbers.empty())
        writeNumbers(session, numbers);
}

} // namespace ops
