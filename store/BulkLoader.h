#pragma once
// Replaces every row of a table with many new ones, inside the caller's
// write transaction. The rows go into a new table of the same columns,
// which takes the old one's place (and name) in finish(), where its indexes
// and triggers are built once rather than kept up to date row by row. The
// old table's pages are only freed, never rewritten or journaled one by one
// (the connection keeps secure_delete off), so a load costs about what the
// new rows take. In a table clustered by a field (the channel table, by
// satellite) rows are inserted a batch at a time sorted by that field, so
// that they are appended to their cluster's run of pages rather than wedged
// in one by one; blobs kept apart go to their own new table in ID order.
// IDs follow the order in which the rows were added.
//
// A failure anywhere leaves the rollback of the caller's transaction to
// put the old table back as it was.

#include "store/TableContext.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

namespace store {

class BulkLoader {
public:
    // Rows held before they are inserted (their records are inserted at
    // once): 32,768 channel rows hold about 3 MB.
    static constexpr std::size_t kBatchRows = 32768;

    // Makes the new table beside `table`'s. `inserted` is told of every row
    // that has gone into it.
    explicit BulkLoader(const TableContext &table, std::function<void()> inserted = {});
    BulkLoader(const BulkLoader &) = delete;
    BulkLoader &operator=(const BulkLoader &) = delete;

    // A row's values by field index; the ID field's value is ignored.
    void add(std::vector<QVariant> values);
    // Inserts what is held, and puts the new table in the old one's place.
    void finish();

private:
    void flush();

    QString newTable_;
    QString newBlobTable_;
    SqlText sql_;        // the new tables'
    TableContext table_; // the new tables, under the table's name
    std::function<void()> inserted_;
    Statement *insert_ = nullptr;
    Statement *insertBlob_ = nullptr; // with a blob table
    std::int64_t nextId_ = 1;
    std::vector<SqlText::InsertRow> batch_; // the rows held
};

} // namespace store
