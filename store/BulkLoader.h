#pragma once
// Fills a table with many rows at once, inside the caller's write
// transaction: the table's old rows are removed, its indexes are built once
// after the load rather than kept up to date row by row, and in a table
// clustered by a field (the channel table, by satellite) rows are inserted
// a batch at a time sorted by that field, so that they are appended to
// their cluster's run of pages rather than wedged in one by one. IDs follow
// the order in which the rows were added.

#include "store/Database.h"
#include "store/SqlText.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

namespace store {

class BulkLoader {
public:
    // Rows held before they are inserted: 32,768 channel records are 16 MB.
    static constexpr std::size_t kBatchRows = 32768;

    // Empties the table and drops its indexes. `inserted` is told of every
    // row that has gone into the table.
    BulkLoader(Database &db, const TableDef &def, const QString &owner,
               std::function<void()> inserted = {});
    BulkLoader(const BulkLoader &) = delete;
    BulkLoader &operator=(const BulkLoader &) = delete;

    // A row's values by field index; the ID field's value is ignored.
    void add(std::vector<QVariant> values);
    // Inserts what is held and builds the indexes.
    void finish();

private:
    void flush();

    Database &db_;
    const TableDef &def_;
    SqlText sql_;
    QString owner_;
    std::function<void()> inserted_;
    int clusterIndex_ = -1;
    std::int64_t nextId_ = 1;
    std::vector<std::vector<QVariant>> batch_;
};

} // namespace store
