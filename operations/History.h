#pragma once
// The changes made to the rows of both working tables since the last
// Import, so that each can be undone and done again: numbers given by any
// of the numberings, fields typed or cleared by hand, rows deleted and rows
// inserted, in either grid. The tables log the rows each change touches,
// whatever made it (see store::ChangeLog); each undo or redo is
// one durable commit of the file of the table it changes, like the change
// it reverses.

#include "store/Table.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ops {

class Session;

class History {
public:
    using Image = store::Table::RowImage;
    using Fields = store::Table::RowFields;
    using Ids = std::unordered_set<std::int64_t>;
    // One change of one table: the fields it changed as they were and as
    // they became, the rows it removed and those it added (whole, with their
    // records), and the channels whose number was cleared by hand before and
    // after it.
    struct Step {
        bool satellites = false; // else the channels
        // Only channel names changed: nothing a save writes.
        bool namesOnly = false;
        std::vector<Fields> before, after;
        std::vector<Image> removedRows, addedRows;
        Ids clearedBefore, clearedAfter;
    };

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    // The changes that can be undone, and those that can be done again.
    std::size_t undoable() const { return done_; }
    std::size_t redoable() const { return steps_.size() - done_; }
    // Whether the channel rows are as last saved (or as imported, before a
    // save); the satellites are not saved in the list.
    bool atSaved() const;

private:
    friend void startHistory(Session &session);
    friend bool recordChange(Session &session);
    friend void keepRowForUndo(Session &session, std::int64_t id);
    friend void markSaved(Session &session);
    friend void undo(Session &session);
    friend void redo(Session &session);
    void apply(Session &session, bool back);
    void add(Step step, const Session &session);
    // An undo back to the state as opened or saved leaves nothing to save:
    // the status stops asking for a save, and asks again when a redo
    // leaves that state once more.
    void settleStatus(Session &session);

    bool started_ = false;
    std::vector<Step> steps_;
    std::size_t done_ = 0;
    std::optional<std::size_t> saved_; // none once the saved state's branch is gone
    // The tables' data generations and the channels cleared by hand as of
    // the last step.
    std::uint64_t satelliteGeneration_ = 0, channelGeneration_ = 0;
    Ids cleared_;
    // The records of rows about to be deleted, which the image lacks.
    std::unordered_map<std::int64_t, QByteArray> records_;
    // The status settleStatus() took away, to give back.
    QString settledFrom_;
};

// A new history begins with the rows an Import has just made.
void startHistory(Session &session);
// Adds the change made to the rows since the last step, if any (a pending
// edit is not yet one), as one step per table changed; true when there was
// one. The unsaved state follows.
bool recordChange(Session &session);
// The channel row `id` is about to be deleted: its record is kept, so that
// undoing the deletion brings the row back whole.
void keepRowForUndo(Session &session, std::int64_t id);
// The rows as they are now are saved.
void markSaved(Session &session);
// Undoes the last change, or does the last undone one again; nothing when
// there is none. Throws a store::Failure, with nothing changed, when the
// table cannot be written.
void undo(Session &session);
void redo(Session &session);

} // namespace ops
