#include "operations/History.h"

#include "operations/Session.h"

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
    session.table2.watchChanges();
    history.generation_ = session.table2.dataGeneration();
    history.cleared_ = session.clearedNumbers;
    history.saved_ = 0;
    history.started_ = true;
}

namespace {

// The step the logged changes make: rows changed, deleted (with the record
// kept for them) and inserted.
History::Step stepOf(std::vector<store::Table::Change> changes, store::Table &channels,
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
            step.after.push_back(channels.imageById(change.id).value_or(imageOf(change.id, *change.after)));
            step.added.push_back(change.id);
        } else if (change.before && *change.before != *change.after) {
            step.before.push_back({change.id, std::move(*change.before), std::nullopt});
            step.after.push_back({change.id, std::move(*change.after), std::nullopt});
        }
    }
    return step;
}

} // namespace

bool recordChange(Session &session)
{
    History &history = session.history;
    store::Table &channels = session.table2;
    if (!history.started_ || !channels.isOpen() || channels.state() != store::Table::State::Browse
        || channels.dataGeneration() == history.generation_)
        return false;
    History::Step step = stepOf(channels.takeChanges(), channels, history.records_);
    history.generation_ = channels.dataGeneration();
    history.records_.clear();
    if (step.before.empty() && step.after.empty()) {
        history.cleared_ = session.clearedNumbers;
        return false;
    }
    step.clearedBefore = std::exchange(history.cleared_, session.clearedNumbers);
    step.clearedAfter = session.clearedNumbers;
    // A new change ends the changes that were undone; the saved state goes
    // with them when it was among them.
    history.steps_.resize(history.done_);
    if (history.saved_ && *history.saved_ > history.done_)
        history.saved_.reset();
    history.steps_.push_back(std::move(step));
    ++history.done_;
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
    store::Table &channels = session.table2;
    const Step &step = steps_[back ? done_ - 1 : done_];
    const std::vector<Image> &rows = back ? step.before : step.after;
    const std::vector<std::int64_t> &gone = back ? step.added : step.removed;
    {
        store::Transaction transaction(session.db, channels.name(), channels.def());
        channels.restore(rows, gone);
        // What the undo or redo wrote is no change of its own.
        channels.takeChanges();
        transaction.commit();
    }
    done_ = back ? done_ - 1 : done_ + 1;
    session.clearedNumbers = back ? step.clearedBefore : step.clearedAfter;
    cleared_ = session.clearedNumbers;
    generation_ = channels.dataGeneration();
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
