#include "operations/History.h"

#include "operations/Session.h"

#include <algorithm>
#include <utility>

namespace ops {

namespace {

using Image = History::Image;

Image imageOf(std::int64_t id, const std::vector<QVariant> &values)
{
    return Image{id, values, std::nullopt};
}

} // namespace

void startHistory(Session &session)
{
    History &history = session.history;
    history = History();
    session.table1.watchChanges();
    session.table2.watchChanges();
    history.satelliteGeneration_ = session.table1.dataGeneration();
    history.channelGeneration_ = session.table2.dataGeneration();
    history.cleared_ = session.clearedNumbers;
    history.saved_ = 0;
    history.started_ = true;
}

namespace {

// The step the logged changes make: rows changed, deleted (with the record
// kept for them) and inserted.
History::Step stepOf(std::vector<store::Table::Change> changes, store::Table &table,
                     const std::unordered_map<std::int64_t, QByteArray> &records)
{
    History::Step step;
    for (store::Table::Change &change : changes) {
        if (change.before && !change.after) {
            Image before{change.id, std::move(*change.before), std::nullopt};
            if (const auto record = records.find(change.id); record != records.end())
                before.blob = record->second;
            step.before.push_back(std::move(before));
            step.removed.push_back(change.id);
        } else if (!change.before && change.after) {
            step.after.push_back(table.imageById(change.id).value_or(imageOf(change.id, *change.after)));
            step.added.push_back(change.id);
        } else if (change.before && *change.before != *change.after) {
            step.before.push_back({change.id, std::move(*change.before), std::nullopt});
            step.after.push_back({change.id, std::move(*change.after), std::nullopt});
        }
    }
    return step;
}

} // namespace

bool History::atSaved() const
{
    if (!saved_)
        return false;
    const auto [from, to] = std::minmax(*saved_, done_);
    return std::all_of(steps_.begin() + std::ptrdiff_t(from), steps_.begin() + std::ptrdiff_t(to),
                       [](const Step &step) { return step.satellites; });
}

void History::add(Step step, const Session &session)
{
    step.clearedBefore = std::exchange(cleared_, session.clearedNumbers);
    step.clearedAfter = session.clearedNumbers;
    // A new change ends the changes that were undone; the saved state goes
    // with them when it was among them.
    steps_.resize(done_);
    if (saved_ && *saved_ > done_)
        saved_.reset();
    steps_.push_back(std::move(step));
    ++done_;
}

namespace {

// The change logged in `table` since the history last looked, if any.
std::optional<History::Step> changeOf(store::Table &table, std::uint64_t &generation,
                                      const std::unordered_map<std::int64_t, QByteArray> &records)
{
    if (!table.isOpen() || table.state() != store::Table::State::Browse || table.dataGeneration() == generation)
        return std::nullopt;
    History::Step step = stepOf(table.takeChanges(), table, records);
    generation = table.dataGeneration();
    if (step.before.empty() && step.after.empty())
        return std::nullopt;
    return step;
}

} // namespace

bool recordChange(Session &session)
{
    History &history = session.history;
    if (!history.started_)
        return false;
    const std::uint64_t channelGeneration = history.channelGeneration_;
    std::optional<History::Step> channels = changeOf(session.table2, history.channelGeneration_, history.records_);
    if (history.channelGeneration_ != channelGeneration)
        history.records_.clear();
    std::optional<History::Step> satellites = changeOf(session.table1, history.satelliteGeneration_, {});
    // The channels' step first: the numbers cleared by hand belong to it.
    if (channels)
        history.add(std::move(*channels), session);
    if (satellites) {
        satellites->satellites = true;
        history.add(std::move(*satellites), session);
    }
    history.cleared_ = session.clearedNumbers;
    if (!satellites && !channels)
        return false;
    session.unsavedNumbers = !history.atSaved();
    return true;
}

void keepRowForUndo(Session &session, std::int64_t id)
{
    if (!session.history.started_)
        return;
    if (const std::optional<Image> image = session.table2.imageById(id); image && image->blob)
        session.history.records_[id] = *image->blob;
}

void markSaved(Session &session)
{
    session.history.saved_ = session.history.done_;
}

void History::apply(Session &session, bool back)
{
    const Step &step = steps_[back ? done_ - 1 : done_];
    store::Table &table = step.satellites ? session.table1 : session.table2;
    const std::vector<Image> &rows = back ? step.before : step.after;
    const std::vector<std::int64_t> &gone = back ? step.added : step.removed;
    {
        store::Transaction transaction(session.db, table.name(), table.def());
        table.restore(rows, gone);
        // What the undo or redo wrote is no change of its own.
        table.takeChanges();
        transaction.commit();
    }
    done_ = back ? done_ - 1 : done_ + 1;
    session.clearedNumbers = back ? step.clearedBefore : step.clearedAfter;
    cleared_ = session.clearedNumbers;
    (step.satellites ? satelliteGeneration_ : channelGeneration_) = table.dataGeneration();
    session.unsavedNumbers = !atSaved();
}

void undo(Session &session)
{
    recordChange(session);
    if (session.history.canUndo())
        session.history.apply(session, true);
}

void redo(Session &session)
{
    recordChange(session);
    if (session.history.canRedo())
        session.history.apply(session, false);
}

} // namespace ops
