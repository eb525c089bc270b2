#pragma once
// What changed in the rows of one table since the log was last taken, for
// undo: the connection's temporary triggers on the table log the first
// change of each row (its fields then are what an undo puts back), and a
// numbering notes the rows it writes itself rather than through the log.

#include "store/Connection.h"
#include "store/RowAccess.h"
#include "store/RowImage.h"
#include "store/TableContext.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace store {

class Statement;

class ChangeLog {
public:
    // The rows changed since the log was last taken: the rows deleted since,
    // as they were at their first change (without blobs); the IDs of the
    // rows inserted since; and of every other row logged, the plain fields
    // that differ, as they were at its first change and as they are.
    struct Changes {
        std::vector<RowImage> deleted;
        std::vector<std::int64_t> inserted;
        std::vector<RowFields> before, after;
    };

    ChangeLog(const TableContext &table, RowAccess &rows);
    ~ChangeLog();
    // The database holds a reference to it (its rollback listener): it stays
    // with the table it was made for.
    ChangeLog(const ChangeLog &) = delete;
    ChangeLog &operator=(const ChangeLog &) = delete;

    // Starts logging the rows inserted, changed and deleted (again after the
    // connection was made afresh) and empties the log.
    void watch();
    // The changes logged since the last call, which empties the log.
    Changes take();

    // Whether a numbering is to note the rows it writes (see noteNumbers):
    // while the changes are watched on this connection and the log is empty.
    bool notesNumbers();
    // The rows a numbering of number field `field` wrote, as listed by
    // RowAccess::setNumbers: kept here instead of in the log, which would
    // copy every field of each.
    void noteNumbers(int field, const std::vector<NewNumbers::Change> &changes);

private:
    bool empty();
    // What take() adds to `changes`: the row the log query `query` stands
    // on; the rows noted by the numberings.
    void addLogged(const Statement &query, Changes &changes);
    void addNoted(Changes &changes);
    void readNoted(Changes &changes);

    const TableContext &table_;
    RowAccess &rows_;
    std::uint64_t rollbackListener_ = 0;

    // By row ID, the rowid and each numbered field's value before the first
    // numbering since the log was taken and after the last. take() adds
    // them to what the log holds; after a rollback (which may have undone a
    // numbering) it reads the rows as they are.
    struct Noted {
        std::int64_t rowid = 0;
        std::vector<std::pair<int, QVariant>> before, after;
    };
    std::uint64_t watchedConnection_ = 0; // the connection whose triggers log, if any
    std::unordered_map<std::int64_t, Noted> noted_;
    bool rolledBack_ = false; // since noted_ was last emptied
};

} // namespace store
