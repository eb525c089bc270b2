#pragma once
// The rows of one table as images, and putting them back: reading a row
// whole by its ID, and making rows what their images say, which undoing a
// change to the rows needs.

#include "store/RowAccess.h"
#include "store/RowImage.h"
#include "store/TableContext.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace store {

class Statement;

class RowImages {
public:
    RowImages(const TableContext &table, RowAccess &rows) : table_(table), rows_(rows) {}
    RowImages(const RowImages &) = delete;
    RowImages &operator=(const RowImages &) = delete;

    // Every row that has a whole number for ID, without blobs.
    std::vector<RowImage> all();
    // The row whose ID is `id`, with its blob; nothing when there is none.
    std::optional<RowImage> byId(std::int64_t id);
    // Makes the rows of `rows` what their images say (a row that is gone is
    // made again under its ID; a blob is written where the image has one),
    // writes the fields of `fields` to their rows (where still there) and
    // removes the rows whose IDs are in `gone`. Call it inside a
    // transaction.
    void put(const std::vector<RowImage> &rows, const std::vector<RowFields> &fields,
             const std::vector<std::int64_t> &gone);

private:
    std::optional<std::int64_t> rowidOf(std::int64_t id);
    RowImage imageOf(const Statement &row) const;
    void putRow(const RowImage &image);
    void putFields(const RowFields &row);

    const TableContext &table_;
    RowAccess &rows_;
};

} // namespace store
