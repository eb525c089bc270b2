#pragma once
// The rows a cursor walks and a grid pages through: the rowids of the
// visible rows (through the filter, when it is on) in the current order,
// and the position among them. The list knows its length from a count and
// reads the rowids a chunk at a time as they are asked for, each chunk
// starting after the last row read (by the order's columns, through the
// order's index), so that a grid over a long list shows its first rows
// without reading them all.
//
// Building the list only reads: when another client left a row without its
// sort key, the whole list is read and that row placed by its name in
// memory, and its key is written later, by the next write
// (RowAccess::repairKeys).

#include "store/Filter.h"
#include "store/TableContext.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace store {

class RowList {
public:
    explicit RowList(const TableContext &table) : table_(table) {}
    // Refers to the parts its table holds: it stays with that table, never
    // copied.
    RowList(const RowList &) = delete;
    RowList &operator=(const RowList &) = delete;

    // The order (null: by ID) and the filter (null: every row). Both take
    // effect when the list is next built.
    void setOrder(const IndexDef *index) { order_ = index; }
    void setFilter(const Filter *filter) { filter_ = filter; }

    // The rows changed: the list is built again when next used. With
    // `stayOn`, the position follows that row to its new place.
    void invalidate(std::optional<std::int64_t> stayOn = std::nullopt);
    bool stale() const { return stale_; }
    // Back to the first row when the list is next built.
    void forgetPosition();
    // Builds the list when stale. True when it was built.
    bool ensure();
    void clear();

    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The rowid of visible row `row`; 0 (no row) when the rows ended early
    // (changed by another client since the count).
    std::int64_t at(int row);
    // Position among the rows; 0 when there are none.
    int pos() const { return pos_; }
    void setPos(int row);
    std::optional<std::int64_t> current();

    // Whether the last build found a row without a sort key.
    bool keysMissing() const { return keysMissing_; }

    // Reads `columns` (quoted column names; with `blobs`, the blob table's
    // among them) of the visible rows in order with one statement, calling
    // `visit` for each row.
    void scan(const QStringList &columns, bool blobs, const std::function<void(const Statement &)> &visit);

private:
    QString where() const;
    QStringList orderColumns() const; // the order's columns, by ID without an order
    QString orderBy() const;
    void bindFilter(Statement &statement) const;
    bool orderUsesKey() const;
    void buildByStoredKeys();
    void buildWithMissingKeys();
    QString andWhere() const;
    int bindKeys(Statement &statement, int first) const;
    bool readChunk();
    std::optional<int> positionOf(std::int64_t rowid);

    const TableContext &table_;
    const IndexDef *order_ = nullptr;
    const Filter *filter_ = nullptr;

    std::vector<std::int64_t> ids_; // the rows read so far
    int count_ = 0;
    bool complete_ = true;          // every row is read
    QStringList orderColumns_;      // the order's columns when the list was built
    std::vector<QVariant> lastKey_; // the order's values of the last row read
    bool stale_ = true;
    bool keysMissing_ = false;
    std::optional<std::int64_t> stayOn_;
    int pos_ = 0;
};

} // namespace store
