#include "store/RowAccess.h"

#include <utility>

namespace store {

RowAccess::RowAccess(Database &db, const TableDef &def, const SqlText &sql, const QString &owner)
    : db_(db), def_(def), sql_(sql), owner_(owner)
{
}

std::vector<QVariant> RowAccess::load(std::int64_t rowid)
{
    Statement &select = statement(sql_.selectRow());
    ResetGuard reset(select);
    select.bind(1, rowid);
    std::vector<QVariant> row(def_.fields.size());
    const std::vector<int> &plain = sql_.plainFields();
    if (select.step()) {
        for (std::size_t c = 0; c < plain.size(); ++c) {
            const auto i = std::size_t(plain[c]);
            if (select.isNull(int(c)))
                continue;
            switch (def_.fields[i].kind) {
            case FieldKind::AutoInc:
                row[i] = qint64(select.toInt64(int(c)));
                break;
            case FieldKind::Number:
                row[i] = select.toDouble(int(c));
                break;
            default:
                row[i] = select.toText(int(c));
                break;
            }
        }
    }
    return row;
}

QByteArray RowAccess::blob(std::int64_t rowid, int field)
{
    Statement &select = statement(sql_.selectField(field));
    ResetGuard reset(select);
    select.bind(1, rowid);
    return select.step() ? select.toBlob(0) : QByteArray();
}

std::int64_t RowAccess::insert(const EditBuffer &buffer)
{
    // Every column is bound, a field not written as empty, so that one
    // statement serves all inserts.
    std::vector<QVariant> values(def_.fields.size());
    for (std::size_t f = 0; f < values.size(); ++f)
        if (const auto &value = buffer.written(int(f)))
            values[f] = *value;
    // A clustered table's ID is a column of its own, given here; otherwise
    // the ID is the rowid the table gives.
    const std::int64_t id = def_.clusterField.isEmpty() ? 0 : nextId();
    Statement &insert = statement(sql_.insert());
    QByteArray parameters;
    sql_.encodeInsert(values, id, parameters);
    sql_.bindEncoded(insert, parameters.constData());
    insert.run();
    const std::int64_t rowid = db_.lastInsertId();
    if (sql_.blobField() >= 0)
        if (const auto &blob = buffer.written(sql_.blobField()))
            writeBlob(statement(sql_.replaceBlobs()), rowid, *blob);
    return rowid;
}

void RowAccess::writeBlob(Statement &write, std::int64_t key, const QVariant &value)
{
    write.bind(1, key);
    // The value outlives the run: a blob is bound where its bytes lie.
    const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
    if (!bytes.isNull())
        write.bindBlobInPlace(2, bytes.constData(), int(bytes.size()));
    else
        write.bindValue(2, value);
    write.run();
}

void RowAccess::update(std::int64_t rowid, const EditBuffer &buffer)
{
    std::uint32_t fieldMask = 0;
    bool withKey = false;
    for (std::size_t f = 0; f < def_.fields.size(); ++f)
        if (buffer.written(int(f)) && int(f) != sql_.blobField()) {
            fieldMask |= 1u << f;
            withKey = withKey || (!def_.keyColumn.isEmpty() && def_.fields[f].name == def_.keySource);
        }
    if (sql_.blobField() >= 0)
        if (const auto &blob = buffer.written(sql_.blobField()))
            writeBlob(statement(sql_.replaceBlobs()), rowid, *blob);
    if (fieldMask == 0)
        return;
    Statement &update = statement(sql_.update(fieldMask, withKey));
    int i = 1;
    QString key;
    for (std::size_t f = 0; f < def_.fields.size(); ++f)
        if (const auto &value = buffer.written(int(f)); value && (fieldMask & (1u << f))) {
            update.bindValue(i++, *value);
            if (def_.fields[f].name == def_.keySource)
                key = sortKey(value->toString());
        }
    if (withKey)
        update.bind(i++, key);
    update.bind(i, rowid);
    update.run();
}

std::function<void(std::int64_t, double)> RowAccess::numberSetter(int field)
{
    Statement &update = statement(sql_.update(1u << field, false));
    return [&update](std::int64_t rowid, double value) { update.bind(1, value).bind(2, rowid).run(); };
}

void RowAccess::remove(std::int64_t rowid)
{
    statement(sql_.deleteRow()).bind(1, rowid).run();
}

void RowAccess::removeAll()
{
    if (sql_.blobsApart())
        statement(sql_.deleteAllBlobs()).run();
    statement(sql_.deleteAll()).run();
}

std::int64_t RowAccess::nextId()
{
    Statement &max = statement(sql_.nextId());
    ResetGuard reset(max);
    max.step();
    return max.toInt64(0);
}

void RowAccess::repairKeys()
{
    if (def_.keyColumn.isEmpty())
        return;
    Statement &missing = statement(sql_.keysMissing());
    std::vector<std::pair<std::int64_t, QString>> rows;
    {
        ResetGuard reset(missing);
        while (missing.step())
            rows.emplace_back(missing.toInt64(0), missing.toText(1));
    }
    Statement &set = statement(sql_.setKey());
    for (const auto &[rowid, text] : rows)
        set.bind(1, sortKey(text)).bind(2, rowid).run();
}

} // namespace store
