#pragma once
// The rows a cursor walks and a grid pages through: the rowids of the
// visible rows (through the filter, when it is on) in the current order,
// and the position among them. Building the list only reads: a row whose
// sort key another client left empty is placed by its name in memory, and
// its key is written later, by the next write (RowAccess::repairKeys).

#include "store/Database.h"
#include "store/Filter.h"
#include "store/SqlText.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace store {

class RowList {
public:
    RowList(Database &db, const TableDef &def, const SqlText &sql, const QString &owner);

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

    int size() const { return int(ids_.size()); }
    bool empty() const { return ids_.empty(); }
    std::int64_t at(int row) const { return ids_[std::size_t(row)]; }
    // Position among the rows; 0 when there are none.
    int pos() const { return pos_; }
    void setPos(int row);
    std::optional<std::int64_t> current() const;

    // Whether the last build found a row without a sort key.
    bool keysMissing() const { return keysMissing_; }

    // Reads `columns` (quoted column names; with `blobs`, the blob table's
    // among them) of the visible rows in order with one statement, calling
    // `visit` for each row.
    void scan(const QStringList &columns, bool blobs, const std::function<void(const Statement &)> &visit);

private:
    QString where() const;
    QString orderBy() const;
    void bindFilter(Statement &statement) const;
    bool orderUsesKey() const;
    void buildByStoredKeys();
    void buildWithMissingKeys();

    Database &db_;
    const TableDef &def_;
    const SqlText &sql_;
    QString owner_;
    const IndexDef *order_ = nullptr;
    const Filter *filter_ = nullptr;

    std::vector<std::int64_t> ids_;
    bool stale_ = true;
    bool keysMissing_ = false;
    std::optional<std::int64_t> stayOn_;
    int pos_ = 0;
};

} // namespace store
