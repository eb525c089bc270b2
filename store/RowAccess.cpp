/*
 * Reads and writes single rows by rowid through statements borrowed from the table's context. A
 * read resets its statement by a guard when it leaves, so the next user finds it ready. Values
 * travel as a vector by field index, with the blob's place left empty on reading; blobs take a
 * path of their own through writeBlob(). Inserts bind every column, while updates name just the
 * fields written in the edit buffer. Sort keys are made again whenever their source field is
 * written, and repairKeys() fills in those still missing.
 */
#include "store/RowAccess.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace store {

std::vector<QVariant> RowAccess::load(std::int64_t rowid)
{
    Statement &select = table_.statement(table_.sql.selectRow());
    ResetGuard reset(select);
    select.bind(1, rowid);
    // A row that is gone gives as many invalid values as there are fields, so a caller cannot tell
    // it from a row whose fields are all empty.
    return select.step() ? plainValues(select, 0) : std::vector<QVariant>(table_.def.fields.size());
}

std::vector<QVariant> RowAccess::plainValues(const Statement &row, int firstColumn) const
{
    std::vector<QVariant> values(table_.def.fields.size());
    // Column positions and field indexes differ once a blob lies between the fields: with plain
    // fields 0, 1 and 3 and firstColumn 0, column 2 fills values[3], and values[2] stays invalid.
    const std::vector<int> &plain = table_.sql.plainFields();
    for (std::size_t c = 0; c < plain.size(); ++c)
        values[std::size_t(plain[c])] = plainValue(row, firstColumn + int(c), plain[c]);
    return values;
}

QVariant RowAccess::plainValue(const Statement &row, int column, int field) const
{
    // Tested before the kind, so that an empty number stays invalid and is not taken for 0.
    if (row.isNull(column))
        return {};
    switch (table_.def.fields[std::size_t(field)].kind) {
    case FieldKind::AutoInc:
        return qint64(row.toInt64(column));
    case FieldKind::Number:
        return row.toDouble(column);
    default:
        return row.toText(column);
    }
}

QByteArray RowAccess::blob(std::int64_t rowid, int field)
{
    Statement &select = table_.statement(table_.sql.selectField(field));
    ResetGuard reset(select);
    select.bind(1, rowid);
    return select.step() ? select.toBlob(0) : QByteArray();
}

std::int64_t RowAccess::insert(const EditBuffer &buffer)
{
    // Every column is bound, a field not written as empty, so that one
    // statement serves all inserts.
    std::vector<QVariant> values(table_.def.fields.size());
    for (std::size_t f = 0; f < values.size(); ++f)
        if (const auto &value = buffer.written(int(f)))
            values[f] = *value;
    // A clustered table's ID is a column of its own, given here; otherwise
    // the ID is the rowid the table gives.
    const std::int64_t id = table_.def.clusterField.isEmpty() ? 0 : nextId();
    // Stays without a value when the buffer has no blob written, and then no blob statement runs.
    std::optional<QVariant> blob;
    if (table_.sql.blobField() >= 0)
        blob = buffer.written(table_.sql.blobField());
    return insert(values, id, blob);
}

std::int64_t RowAccess::insert(const std::vector<QVariant> &values, std::int64_t id,
                               const std::optional<QVariant> &blob)
{
    Statement &insert = table_.statement(table_.sql.insert());
    const SqlText::InsertRow row = table_.sql.insertRow(values, id);
    table_.sql.bindInsert(insert, row);
    insert.run();
    // Read before the blob is written, since that statement may insert a row itself and so change
    // the last ID.
    const std::int64_t rowid = table_.db.lastInsertId();
    if (blob && table_.sql.blobField() >= 0)
        writeBlob(table_.statement(table_.sql.replaceBlobs()), rowid, *blob);
    return rowid;
}

void RowAccess::writeBlob(Statement &write, std::int64_t key, const QVariant &value)
{
    write.bind(1, key);
    // The value outlives the run: a blob is bound where its bytes lie.
    const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
    // An empty but non-null array is still bound as a blob of length 0; a null array, or a value
    // of another type, goes through bindValue() instead.
    if (!bytes.isNull())
        write.bindBlobInPlace(2, bytes.constData(), int(bytes.size()));
    else
        write.bindValue(2, value);
    write.run();
}

void RowAccess::update(std::int64_t rowid, const EditBuffer &buffer)
{
    // Bit f stands for field f, so fields 0 and 2 give mask 5; the 32 bits set the limit on the
    // number of fields. The blob never enters the mask.
    std::uint32_t fieldMask = 0;
    bool withKey = false;
    for (std::size_t f = 0; f < table_.def.fields.size(); ++f)
        if (buffer.written(int(f)) && int(f) != table_.sql.blobField()) {
            fieldMask |= 1u << f;
            withKey = withKey || (!table_.def.keyColumn.isEmpty() && table_.def.fields[f].name == table_.def.keySource);
        }
    if (table_.sql.blobField() >= 0)
        if (const auto &blob = buffer.written(table_.sql.blobField()))
            writeBlob(table_.statement(table_.sql.replaceBlobs()), rowid, *blob);
    // Nothing but the blob was written, or nothing at all, so there is no column to set.
    if (fieldMask == 0)
        return;
    Statement &update = table_.statement(table_.sql.update(fieldMask, withKey));
    int i = 1;
    QString key;
    // Binds in the order of the statement's parameters: the fields by rising index, then the key,
    // then the rowid. With mask 5 and a key, fields 0 and 2 take parameters 1 and 2, the key 3 and
    // the rowid 4.
    for (std::size_t f = 0; f < table_.def.fields.size(); ++f)
        if (const auto &value = buffer.written(int(f)); value && (fieldMask & (1u << f))) {
            update.bindValue(i++, *value);
            if (table_.def.fields[f].name == table_.def.keySource)
                key = sortKey(value->toString());
        }
    if (withKey)
        update.bind(i++, key);
    update.bind(i, rowid);
    update.run();
}

void RowAccess::setNumbers(int field, std::vector<std::pair<std::int64_t, double>> numbers,
                           std::vector<NewNumbers::Change> *changes)
{
    if (numbers.empty())
        return;
    // Pairs sort by rowid first, so the ends of the list are the bounds the statement gets: rowids
    // 7, 3 and 5 give 3 and 7. The numbers themselves are handed over through the database object,
    // not bound.
    std::sort(numbers.begin(), numbers.end());
    const std::int64_t first = numbers.front().first;
    const std::int64_t last = numbers.back().first;
    NewNumbers &held = table_.db.newNumbers();
    held.numbers = std::move(numbers);
    held.changes = changes;
    // Runs also when the statement throws; otherwise the caller's `changes` pointer would stay
    // behind after the call.
    const auto clear = qScopeGuard([&] {
        held.numbers.clear();
        held.changes = nullptr;
    });
    table_.statement(table_.sql.setNewNumbers(field)).bind(1, first).bind(2, last).run();
}

void RowAccess::remove(std::int64_t rowid)
{
    table_.statement(table_.sql.deleteRow()).bind(1, rowid).run();
}

void RowAccess::removeAll()
{
    if (table_.sql.blobsApart())
        table_.statement(table_.sql.deleteAllBlobs()).run();
    table_.statement(table_.sql.deleteAll()).run();
}

std::int64_t RowAccess::nextId()
{
    Statement &max = table_.statement(table_.sql.nextId());
    ResetGuard reset(max);
    max.step();
    return max.toInt64(0);
}

void RowAccess::repairKeys()
{
    if (table_.def.keyColumn.isEmpty())
        return;
    Statement &missing = table_.statement(table_.sql.keysMissing());
    // The rows are gathered first and the reading statement is reset before any key is set,
    // because changing rows under a running SELECT could disturb what it still returns.
    std::vector<std::pair<std::int64_t, QString>> rows;
    {
        ResetGuard reset(missing);
        while (missing.step())
            rows.emplace_back(missing.toInt64(0), missing.toText(1));
    }
    Statement &set = table_.statement(table_.sql.setKey());
    for (const auto &[rowid, text] : rows)
        set.bind(1, sortKey(text)).bind(2, rowid).run();
}

} // namespace store
