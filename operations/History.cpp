#include "operations/History.h"

#include "operations/Session.h"

#include <utility>

namespace ops {

namespace {

using Image = History::Image;
using Rows = std::unordered_map<std::int64_t, std::vector<QVariant>>;

Rows rowsOf(std::vector<Image> images)
{
    Rows rows;
    rows.reserve(images.size());
    for (Image &image : images)
        rows.emplace(image.id, std::move(image.values));
    return rows;
}

Image imageOf(std::int64_t id, const std::vector<QVariant> &values)
{
    return Image{id, values, std::nullopt};
}

} // namespace

void startHistory(Session &session, std::vector<Image> rows)
{
    History &history = session.history;
    history = History();
    history.image_ = rowsOf(std::move(rows));
    history.generation_ = session.table2.dataGeneration();
    history.cleared_ = session.clearedNumbers;
    history.saved_ = 0;
    history.started_ = true;
}

bool recordChange(Session &session)
{
    History &history = session.history;
    store::Table &channels = session.table2;
    if (!history.started_ || !channels.isOpen() || channels.state() != store::Table::State::Browse
        || channels.dataGeneration() == history.generation_)
        return false;
    Rows now = rowsOf(channels.images());
    History::Step step;
    for (const auto &[id, values] : history.image_) {
        if (now.count(id) > 0)
            continue;
        Image before = imageOf(id, values);
        if (const auto record = history.records_.find(id); record != history.records_.end())
            before.blob = record->second;
        step.before.push_back(std::move(before));
        step.removed.push_back(id);
    }
    for (const auto &[id, values] : now) {
        const auto was = history.image_.find(id);
        if (was == history.image_.end()) {
            step.after.push_back(channels.imageById(id).value_or(imageOf(id, values)));
            step.added.push_back(id);
        } else if (was->second != values) {
            step.before.push_back(imageOf(id, was->second));
            step.after.push_back(imageOf(id, values));
        }
    }
    history.generation_ = channels.dataGeneration();
    history.records_.clear();
    if (step.before.empty() && step.after.empty()) {
        history.cleared_ = session.clearedNumbers;
        return false;
    }
    step.clearedBefore = std::exchange(history.cleared_, session.clearedNumbers);
    step.clearedAfter = session.clearedNumbers;
    history.image_ = std::move(now);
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
        transaction.commit();
    }
    for (const Image &image : rows)
        image_[image.id] = image.values;
    for (const std::int64_t id : gone)
        image_.erase(id);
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
