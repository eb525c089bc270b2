// A table's field values: written to the edit buffer, read from it or
// from the current row (or a row a grid shows).

#include "store/Table.h"

namespace store {

// --- field writes -------------------------------------------------------

void Table::setString(const QString &field, const QString &value)
{
    const int index = fieldIndex(field);
    checkEditing();
    buffer_.setString(index, value);
}

void Table::setInteger(const QString &field, std::int64_t value)
{
    const int index = fieldIndex(field);
    checkEditing();
    // Numbers are held in the buffer as double, so a whole number beyond 2^53 in size may be
    // rounded here.
    buffer_.set(index, double(value));
}

void Table::setNull(const QString &field)
{
    const int index = fieldIndex(field);
    checkEditing();
    // An invalid QVariant counts as written and empty; a field never written falls through to the
    // current row in value().
    buffer_.set(index, QVariant());
}

void Table::setBlob(const QString &field, const QByteArray &value)
{
    const int index = fieldIndex(field);
    checkEditing();
    buffer_.set(index, value);
}

void Table::setText(const QString &field, const QString &text)
{
    const int index = fieldIndex(field);
    checkOpen();
    buffer_.setText(index, text);
}

// --- field reads --------------------------------------------------------

const std::vector<QVariant> &Table::currentRow()
{
    const auto id = currentId();
    if (!id) {
        // One invalid value per field, so that callers can index the result by field number even
        // when there is no current row.
        cachedRow_.assign(def_.fields.size(), QVariant());
        cachedId_.reset();
        return cachedRow_;
    }
    // The cache is keyed by rowid alone: code that changes stored values must reset cachedId_, or
    // the old values are served again.
    if (cachedId_ != id) {
        cachedRow_ = rows_.load(*id);
        cachedId_ = id;
    }
    return cachedRow_;
}

QVariant Table::value(int field)
{
    if (buffer_.editing() && buffer_.written(field))
        return *buffer_.written(field);
    // The list still stands on the row that was current before the insert; without this test its
    // values would show in the new row.
    if (state() == State::Insert)
        return QVariant();
    return currentRow()[std::size_t(field)];
}

std::vector<QVariant> Table::bufferedRow()
{
    std::vector<QVariant> values(def_.fields.size());
    for (int i : sql_.plainFields())
        values[std::size_t(i)] = value(i);
    return values;
}

std::int64_t Table::asInteger(const QString &field)
{
    const QVariant v = value(fieldIndex(field));
    if (!v.isValid())
        return 0;
    return toInteger(v.toDouble());
}

QString Table::asText(const QString &field)
{
    const int index = fieldIndex(field);
    return store::textOf(value(index), def_.fields[std::size_t(index)].kind);
}

QByteArray Table::blob(const QString &field)
{
    const int index = fieldIndex(field);
    if (def_.fields[std::size_t(index)].kind != FieldKind::Blob)
        return value(index).toByteArray();
    if (buffer_.editing() && buffer_.written(index))
        return buffer_.written(index)->toByteArray();
    const auto id = currentId();
    if (!id || state() == State::Insert)
        return QByteArray();
    return rows_.blob(*id, index);
}

bool Table::isNull(const QString &field)
{
    const int index = fieldIndex(field);
    // A blob is null only when its byte array is null, not when it is merely empty; finding out
    // may load the whole blob.
    if (def_.fields[std::size_t(index)].kind == FieldKind::Blob)
        return blob(field).isNull();
    return !value(index).isValid();
}

std::vector<QVariant> Table::rowValues(int row)
{
    if (!open_)
        return std::vector<QVariant>(def_.fields.size());
    ensureList();
    // With the pending row at 3, row 3 comes from the buffer, row 4 is list row 3, and rows 0 to 2
    // are unchanged.
    if (state() == State::Insert) {
        const int pending = insertRow();
        if (row == pending)
            return bufferedRow();
        if (row > pending)
            --row;
    }
    if (row < 0 || row >= list_.size())
        return std::vector<QVariant>(def_.fields.size());
    if (row == list_.pos() && state() == State::Edit)
        return bufferedRow();
    // Loaded past the cache, so that painting a grid does not push out the current row's values.
    return rows_.load(list_.at(row));
}

} // namespace store
