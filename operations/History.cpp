/*
 * Keeps the undo and redo steps of the satellite and channel tables, and works out from them
 * whether there are numbers still to save. recordChange() turns what the tables' change logs
 * gathered into steps, and undo() and redo() play a step back into its table. `done_` counts the
 * steps in effect; those after it in `steps_` are the ones redo can take. startHistory() must run
 * first, since recordChange() and keepRowForUndo() do nothing until then.
 */
#include "operations/History.h"

#include "operations/Session.h"
#include "store/Fields.h"

#include <algorithm>
#include <utility>

namespace ops {

void startHistory(Session &session)
{
    // The tables' present generations become the baseline, so what they already hold is no step,
    // and saved_ = 0 makes this starting state count as saved.
    History &history = session.history;
    history = History();
    session.table1.changeLog().watch();
    session.table2.changeLog().watch();
    history.satelliteGeneration_ = session.table1.dataGeneration();
    history.channelGeneration_ = session.table2.dataGeneration();
    history.cleared_ = session.clearedNumbers;
    history.saved_ = 0;
    history.started_ = true;
}

namespace {

// The step the logged changes make: fields changed, rows deleted (with the
// record kept for them) and rows inserted.
History::Step stepOf(store::ChangeLog::Changes changes, store::Table &table,
                     const std::unordered_map<std::int64_t, QByteArray> &records)
{
    History::Step step;
    step.before = std::move(changes.before);
    step.after = std::move(changes.after);
    for (History::Image &row : changes.deleted) {
        // The record comes from what keepRowForUndo() stored under the same ID; without it the row
        // image stays as the log gave it.
        if (const auto record = records.find(row.id); record != records.end())
            row.blob = record->second;
        step.removedRows.push_back(std::move(row));
    }
    // An inserted row is there: the log found it in the table.
    for (const std::int64_t id : changes.inserted)
        if (std::optional<History::Image> row = table.imageById(id))
            step.addedRows.push_back(std::move(*row));
    return step;
}

std::vector<std::int64_t> idsOf(const std::vector<History::Image> &rows)
{
    std::vector<std::int64_t> ids;
    for (const History::Image &row : rows)
        ids.push_back(row.id);
    return ids;
}

} // namespace

bool History::atSaved() const
{
    // No saved position means the saved state lay among undone steps that a new change dropped, so
    // no undo or redo can reach it.
    if (!saved_)
        return false;
    // The steps between the saved position and the present one decide, in either direction: saved
    // 4 and done 2 checks steps_[2] and steps_[3]. Equal positions give an empty range, which
    // counts as saved. Satellite and name steps do not matter, because exportFile() writes the
    // channels' records and numbers only.
    const auto [from, to] = std::minmax(*saved_, done_);
    return std::all_of(steps_.begin() + std::ptrdiff_t(from), steps_.begin() + std::ptrdiff_t(to),
                       [](const Step &step) { return step.satellites || step.namesOnly; });
}

void History::add(Step step, const Session &session)
{
    // The exchange leaves `cleared_` at the present state, so a satellite step added right after a
    // channel step has the same cleared numbers before and after.
    step.clearedBefore = std::exchange(cleared_, session.clearedNumbers);
    step.clearedAfter = session.clearedNumbers;
    // A new change ends the changes that were undone; the saved state goes
    // with them when it was among them.
    steps_.resize(done_);
    // With 5 steps and done_ at 3, a saved position of 5 is lost, while one of 3 still stands.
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
    // While a row is being edited the generation is left alone, so the change is picked up by a
    // later call once the table is browsing again.
    if (!table.isOpen() || table.state() != store::Table::State::Browse || table.dataGeneration() == generation)
        return std::nullopt;
    History::Step step = stepOf(table.changeLog().take(), table, records);
    // Moved on even when no step results, so that the same changes are not looked at twice.
    generation = table.dataGeneration();
    if (step.before.empty() && step.removedRows.empty() && step.addedRows.empty())
        return std::nullopt;
    return step;
}

} // namespace

bool recordChange(Session &session)
{
    History &history = session.history;
    if (!history.started_)
        return false;
    // changeOf() updates the generation through its reference; a difference afterwards shows that
    // the log was taken, and the kept records have then served their purpose.
    const std::uint64_t channelGeneration = history.channelGeneration_;
    std::optional<History::Step> channels = changeOf(session.table2, history.channelGeneration_, history.records_);
    if (history.channelGeneration_ != channelGeneration)
        history.records_.clear();
    std::optional<History::Step> satellites = changeOf(session.table1, history.satelliteGeneration_, {});
    // The channels' step first: the numbers cleared by hand belong to it.
    if (channels) {
        const int name = session.table2.def().fieldIndex(store::field::ChName);
        // A step counts as names only when no row came or went, the cleared numbers are the same
        // and every changed field is ChName.
        channels->namesOnly =
            channels->removedRows.empty() && channels->addedRows.empty() && history.cleared_ == session.clearedNumbers
            && std::all_of(channels->after.begin(), channels->after.end(), [name](const History::Fields &row) {
                   return std::all_of(row.fields.begin(), row.fields.end(),
                                      [name](const auto &field) { return field.first == name; });
               });
        history.add(std::move(*channels), session);
    }
    if (satellites) {
        satellites->satellites = true;
        history.add(std::move(*satellites), session);
    }
    // Brought up to date even without a step, so a later step does not take over an earlier change
    // of the cleared numbers.
    history.cleared_ = session.clearedNumbers;
    if (!satellites && !channels)
        return false;
    session.unsavedNumbers = !history.atSaved();
    return true;
}

// Must be called while the row is still in the table, because its image is read from there. A row
// without a record needs nothing kept.
void keepRowForUndo(Session &session, std::int64_t id)
{
    if (!session.history.started_)
        return;
    if (const std::optional<History::Image> image = session.table2.imageById(id); image && image->blob)
        session.history.records_[id] = *image->blob;
}

void markSaved(Session &session)
{
    // Stores a position, not a step: pending changes must be recorded before, as exportFile()
    // does, or they would later count as made after the save.
    session.history.saved_ = session.history.done_;
}

void History::apply(Session &session, bool back)
{
    // The caller checks canUndo() or canRedo() first. With done_ at 3, undo takes steps_[2] and
    // redo takes steps_[3].
    const Step &step = steps_[back ? done_ - 1 : done_];
    store::Table &table = step.satellites ? session.table1 : session.table2;
    {
        // Undo puts removed rows and old values back and deletes the added rows by ID; redo is the
        // mirror image.
        store::Transaction transaction(session.db, table.name(), table.def());
        if (back)
            table.restore(step.removedRows, step.before, idsOf(step.addedRows));
        else
            table.restore(step.addedRows, step.after, idsOf(step.removedRows));
        // What the undo or redo wrote is no change of its own.
        table.changeLog().take();
        transaction.commit();
    }
    // The position moves only after the commit, so a restore that throws leaves it where it was.
    done_ = back ? done_ - 1 : done_ + 1;
    session.clearedNumbers = back ? step.clearedBefore : step.clearedAfter;
    cleared_ = session.clearedNumbers;
    (step.satellites ? satelliteGeneration_ : channelGeneration_) = table.dataGeneration();
    session.unsavedNumbers = !atSaved();
}

void History::settleStatus(Session &session)
{
    // Only the save prompt is replaced, and it is remembered in `settledFrom_` so that it returns
    // when a further undo or redo makes numbers unsaved again.
    if (!session.unsavedNumbers && session.status == kStatusSave) {
        session.status = session.channelGridVisible ? kStatusNumber : kStatusChooseSatellite;
        settledFrom_ = kStatusSave;
    } else if (session.unsavedNumbers && !settledFrom_.isEmpty()) {
        session.status = std::exchange(settledFrom_, QString());
    }
}

void undo(Session &session)
{
    // A change not yet recorded becomes the newest step first, so it is the one undone.
    recordChange(session);
    if (session.history.canUndo())
        session.history.apply(session, true);
    session.history.settleStatus(session);
}

void redo(Session &session)
{
    // If this records a new change, the undone steps are dropped and there is nothing left to
    // redo.
    recordChange(session);
    if (session.history.canRedo())
        session.history.apply(session, false);
    session.history.settleStatus(session);
}

} // namespace ops
