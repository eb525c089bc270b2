#pragma once
// A row as stored, or some of its fields, by ID: what is read to put a row
// back as it was, and what the change log gives for undo.

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace store {

// A row's ID, its plain fields by field index (invalid where empty, and in
// the blob's place) and its blob, where one was read.
struct RowImage {
    std::int64_t id = 0;
    std::vector<QVariant> values;
    std::optional<QByteArray> blob;
};

// Some plain fields of a row (by field index), and the row's ID.
struct RowFields {
    std::int64_t id = 0;
    std::vector<std::pair<int, QVariant>> fields;
};

} // namespace store
