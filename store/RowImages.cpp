/*
 * Reads rows as images by ID and writes images back through RowAccess. IDs and rowids may differ,
 * so each write first looks up the rowid that an ID has now. A row still there is updated through
 * an edit buffer, and a missing one is inserted from its image. put() runs whole rows, then single
 * fields, then removals, inside the caller's transaction.
 */
#include "store/RowImages.h"

#include "store/EditBuffer.h"
#include "store/Fields.h"
#include "store/Statement.h"

namespace store {

// The statement must give the plain fields in order from column 0. An empty ID becomes 0 in the
// image.
RowImage RowImages::imageOf(const Statement &row) const
{
    RowImage image;
    image.values = rows_.plainValues(row, 0);
    const QVariant &id = image.values[std::size_t(table_.def.fieldIndex(field::ID))];
    image.id = id.isValid() ? id.toLongLong() : 0;
    return image;
}

// The images come without a blob, so putting one back onto a row still there leaves that row's
// blob as it is.
std::vector<RowImage> RowImages::all()
{
    std::vector<RowImage> images;
    Statement &rows = table_.statement(table_.sql.select(table_.sql.plainColumns().join(QLatin1Char(',')),
                                                         QStringLiteral(" WHERE typeof(ID) = 'integer'"), QString()));
    ResetGuard reset(rows);
    while (rows.step())
        images.push_back(imageOf(rows));
    return images;
}

std::optional<std::int64_t> RowImages::rowidOf(std::int64_t id)
{
    Statement &find =
        table_.statement(table_.sql.select(QStringLiteral("rowid"), QStringLiteral(" WHERE ID = ?"), QString()));
    ResetGuard reset(find);
    find.bind(1, id);
    if (!find.step())
        return std::nullopt;
    return find.toInt64(0);
}

std::optional<RowImage> RowImages::byId(std::int64_t id)
{
    const std::optional<std::int64_t> rowid = rowidOf(id);
    if (!rowid)
        return std::nullopt;
    Statement &row = table_.statement(table_.sql.selectRow());
    RowImage image;
    {
        ResetGuard reset(row);
        row.bind(1, *rowid);
        if (!row.step())
            return std::nullopt;
        image = imageOf(row);
    }
    // Set even when the stored blob is empty: the image then says "empty", and putRow() writes
    // that back instead of leaving a later blob in place.
    if (table_.sql.blobField() >= 0)
        image.blob = rows_.blob(*rowid, table_.sql.blobField());
    return image;
}

void RowImages::putRow(const RowImage &image)
{
    const TableDef &def = table_.def;
    if (const std::optional<std::int64_t> rowid = rowidOf(image.id)) {
        EditBuffer buffer(def, table_.owner);
        buffer.begin(EditBuffer::State::Edit);
        // Every plain field is set, the empty ones too, so a value entered since the image was
        // taken does not survive. The automatic number is skipped, as the row was found by its ID.
        for (const int field : table_.sql.plainFields())
            if (def.fields[std::size_t(field)].kind != FieldKind::AutoInc)
                buffer.set(field, image.values[std::size_t(field)]);
        if (image.blob && table_.sql.blobField() >= 0)
            buffer.set(table_.sql.blobField(), *image.blob);
        rows_.update(*rowid, buffer);
        return;
    }
    rows_.insert(image.values, image.id, image.blob ? std::optional<QVariant>(*image.blob) : std::nullopt);
}

void RowImages::putFields(const RowFields &row)
{
    const std::optional<std::int64_t> rowid = rowidOf(row.id);
    // A row that is gone is not made again here, since only some of its fields are known.
    if (!rowid)
        return;
    EditBuffer buffer(table_.def, table_.owner);
    buffer.begin(EditBuffer::State::Edit);
    for (const auto &[field, value] : row.fields)
        if (table_.def.fields[std::size_t(field)].kind != FieldKind::AutoInc)
            buffer.set(field, value);
    rows_.update(*rowid, buffer);
}

void RowImages::put(const std::vector<RowImage> &rows, const std::vector<RowFields> &fields,
                    const std::vector<std::int64_t> &gone)
{
    // Whole rows come first, so that a row made again here can still receive its fields. Removals
    // come last, so an ID in `gone` ends up removed even if an earlier list wrote to it.
    for (const RowImage &image : rows)
        putRow(image);
    for (const RowFields &row : fields)
        putFields(row);
    for (const std::int64_t id : gone)
        if (const std::optional<std::int64_t> rowid = rowidOf(id))
            rows_.remove(*rowid);
}

} // namespace store
