// The rows of a table as images, and putting them back: what undoing a
// change to the rows needs of the table.

#include "store/Table.h"

namespace store {

Table::RowImage Table::imageOf(const Statement &row, int firstColumn) const
{
    RowImage image;
    image.values.assign(def_.fields.size(), QVariant());
    const std::vector<int> &plain = sql_.plainFields();
    for (std::size_t c = 0; c < plain.size(); ++c) {
        const auto field = std::size_t(plain[c]);
        const int column = firstColumn + int(c);
        if (row.isNull(column))
            continue;
        switch (def_.fields[field].kind) {
        case FieldKind::AutoInc:
            image.id = row.toInt64(column);
            image.values[field] = qint64(image.id);
            break;
        case FieldKind::Number:
            image.values[field] = row.toDouble(column);
            break;
        default:
            image.values[field] = row.toText(column);
            break;
        }
    }
    return image;
}

namespace {

QString plainColumns(const TableDef &def, const SqlText &sql)
{
    QStringList columns;
    for (const int field : sql.plainFields())
        columns << SqlText::quoted(def.fields[std::size_t(field)].name);
    return columns.join(QLatin1Char(','));
}

} // namespace

std::vector<Table::RowImage> Table::images()
{
    checkOpen();
    std::vector<RowImage> images;
    Statement &rows = db_.statement(
        sql_.select(plainColumns(def_, sql_), QStringLiteral(" WHERE typeof(ID) = 'integer'"), QString()), name_);
    ResetGuard reset(rows);
    while (rows.step())
        images.push_back(imageOf(rows, 0));
    return images;
}

std::optional<std::int64_t> Table::rowidOf(std::int64_t id)
{
    Statement &find =
        db_.statement(sql_.select(QStringLiteral("rowid"), QStringLiteral(" WHERE ID = ?"), QString()), name_);
    ResetGuard reset(find);
    find.bind(1, id);
    if (!find.step())
        return std::nullopt;
    return find.toInt64(0);
}

std::optional<Table::RowImage> Table::imageById(std::int64_t id)
{
    checkOpen();
    const std::optional<std::int64_t> rowid = rowidOf(id);
    if (!rowid)
        return std::nullopt;
    Statement &row = db_.statement(sql_.selectRow(), name_);
    RowImage image;
    {
        ResetGuard reset(row);
        row.bind(1, *rowid);
        if (!row.step())
            return std::nullopt;
        image = imageOf(row, 0);
    }
    if (sql_.blobField() >= 0)
        image.blob = rows_.blob(*rowid, sql_.blobField());
    return image;
}

void Table::restoreRow(const RowImage &image)
{
    if (const std::optional<std::int64_t> rowid = rowidOf(image.id)) {
        EditBuffer buffer(def_, name_);
        buffer.begin(State::Edit);
        for (const int field : sql_.plainFields())
            if (def_.fields[std::size_t(field)].kind != FieldKind::AutoInc)
                buffer.set(field, image.values[std::size_t(field)]);
        if (image.blob && sql_.blobField() >= 0)
            buffer.set(sql_.blobField(), *image.blob);
        rows_.update(*rowid, buffer);
        return;
    }
    const SqlText::InsertRow row = sql_.insertRow(image.values, image.id);
    Statement &insert = db_.statement(sql_.insert(), name_);
    sql_.bindInsert(insert, row);
    insert.run();
    const std::int64_t rowid = db_.lastInsertId();
    if (image.blob && sql_.blobField() >= 0)
        RowAccess::writeBlob(db_.statement(sql_.replaceBlobs(), name_), rowid, *image.blob);
}

void Table::restore(const std::vector<RowImage> &rows, const std::vector<std::int64_t> &gone)
{
    checkOpen();
    if (def_.clusterField.isEmpty())
        fail(QStringLiteral("Rows of '%1' cannot be restored under their ID").arg(name_));
    cancel();
    const std::optional<std::int64_t> stay = currentId();
    for (const RowImage &image : rows)
        restoreRow(image);
    for (const std::int64_t id : gone)
        if (const std::optional<std::int64_t> rowid = rowidOf(id))
            rows_.remove(*rowid);
    cachedId_.reset();
    ++dataGeneration_;
    list_.invalidate(stay);
}

} // namespace store
