#pragma once
// Rows of one table reached by rowid: read for the cursor and the grids,
// written when an edit or insert is posted, deleted. Also the upkeep of the
// stored sort keys, which writes and so runs only as part of a write.

#include "store/EditBuffer.h"
#include "store/TableContext.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace store {

class RowAccess {
public:
    explicit RowAccess(const TableContext &table) : table_(table) {}
    // Refers to the parts its table holds: it stays with that table, never
    // copied.
    RowAccess(const RowAccess &) = delete;
    RowAccess &operator=(const RowAccess &) = delete;

    // The plain (non-blob) fields of a row, by field index; invalid
    // QVariants for empty fields, blobs, and a row that is gone.
    std::vector<QVariant> load(std::int64_t rowid);
    // The plain fields, as load() gives them, of a row read with the plain
    // fields' columns in order from column `firstColumn` on.
    std::vector<QVariant> plainValues(const Statement &row, int firstColumn) const;
    // Plain field `field` as plainValues() gives it, from column `column`.
    QVariant plainValue(const Statement &row, int column, int field) const;
    // One field, blob or not, as stored.
    QByteArray blob(std::int64_t rowid, int field);

    // Inserts the buffer's values as a new row and returns its rowid.
    std::int64_t insert(const EditBuffer &buffer);
    // Inserts a row of these values (by field index) and this ID (where
    // the table is clustered), with `blob` when there is one, and returns
    // its rowid.
    std::int64_t insert(const std::vector<QVariant> &values, std::int64_t id, const std::optional<QVariant> &blob);
    // Writes the fields written in the buffer to the row.
    void update(std::int64_t rowid, const EditBuffer &buffer);
    // Writes number field `field` of many rows, given as (rowid, number)
    // pairs, with one statement that visits the rows in rowid order; a row
    // whose number stays is not written.
    // With `changes`, the rows written are listed there and the triggers
    // that log changes for undo stay silent.
    void setNumbers(int field, std::vector<std::pair<std::int64_t, double>> numbers,
                    std::vector<NewNumbers::Change> *changes = nullptr);
    void remove(std::int64_t rowid);
    void removeAll();

    // The ID the next row gets: one more than the largest.
    std::int64_t nextId();

    // Gives every row without a sort key its key. Writes: call it inside a
    // write transaction.
    void repairKeys();

    // Writes the blob `value` of the row that `key` names with one of the
    // blob statements (SqlText::insertBlobs, SqlText::replaceBlobs).
    static void writeBlob(Statement &write, std::int64_t key, const QVariant &value);

private:
    const TableContext &table_;
};

} // namespace store
