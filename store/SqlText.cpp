/*
 * Builds the SQL text for one table from its definition and converts rows into the parameters that
 * text expects. The constructor sorts the fields into plain ones and at most one blob field kept
 * apart, settles the insert's column list and derives the fixed texts; insertRow() later walks the
 * same list, so values and placeholders keep one order. Texts that depend on a field or on a
 * caller's clauses are made on request, and of these only the updates are cached. The definition
 * is held by reference and must outlive the object.
 */
#include "store/SqlText.h"

#include "store/Statement.h"

#include <QStringList>

namespace store {

// Puts the name between the quotes unchanged, so it must hold no double quote itself. Quoting lets
// a column carry a name that is an SQL keyword.
QString SqlText::quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The prefix stays outside the quotes: "OLD." and a column Name give OLD."Name".
QStringList SqlText::plainColumns(const QString &prefix) const
{
    QStringList columns;
    for (const int field : plainFields_)
        columns << prefix + quoted(def_.fields[std::size_t(field)].name);
    return columns;
}

// A `blobTable` argument counts only if the definition has a blob table too; otherwise blobTable_
// stays empty and blobsApart() is false. The body relies on that answer from its first loop on.
SqlText::SqlText(const TableDef &def, const QString &table, const QString &blobTable)
    : def_(def), table_(table.isEmpty() ? def.qualified() : table),
      blobTable_(def.blobTable.isEmpty() ? QString()
                 : blobTable.isEmpty()   ? def.qualifiedBlobTable()
                                         : blobTable)
{
    QStringList plain;
    // With a blob table, fields ID, Name and a blob give plainFields_ {0, 1}, the same two insert
    // columns, and blobField_ 2. Without one, the blob becomes a third insert column but still
    // stays out of plainFields_.
    for (std::size_t i = 0; i < def_.fields.size(); ++i) {
        const FieldDef &field = def_.fields[i];
        if (field.kind != FieldKind::Blob) {
            plainFields_.push_back(int(i));
            plain << quoted(field.name);
        } else if (blobsApart()) {
            // The blob table's row is the blob of one field.
            if (blobField_ >= 0)
                qFatal("a table keeps one blob field in its blob table");
            blobField_ = int(i);
            continue;
        }
        insertColumns_.push_back({InsertColumn::Field, int(i)});
    }
    // The key source and the cluster field must name fields of the definition, since insertRow()
    // uses both indexes unchecked.
    if (!def_.keyColumn.isEmpty()) {
        keySource_ = def_.fieldIndex(def_.keySource);
        insertColumns_.push_back({InsertColumn::Key});
    }
    if (!def_.clusterField.isEmpty()) {
        clusterField_ = def_.fieldIndex(def_.clusterField);
        insertColumns_.push_back({InsertColumn::Rowid});
    }
    QStringList inserted;
    for (const InsertColumn &column : insertColumns_)
        inserted << (column.kind == InsertColumn::Field ? quoted(def_.fields[std::size_t(column.field)].name)
                     : column.kind == InsertColumn::Key ? quoted(def_.keyColumn)
                                                        : QStringLiteral("rowid"));
    const QString &name = table_; // the table the statements work on
    selectRow_ = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(plain.join(QLatin1Char(',')), name);
    // One placeholder for each inserted column: three columns give VALUES (?,?,?).
    insert_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(name, inserted.join(QLatin1Char(',')),
                       QStringList(inserted.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    deleteRow_ = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(name);
    deleteAll_ = QStringLiteral("DELETE FROM ") + name;
    if (blobsApart()) {
        if (blobField_ < 0)
            qFatal("a blob table without a blob field");
        const QString blob = quoted(def_.fields[std::size_t(blobField_)].name);
        insertBlobs_ = QStringLiteral("INSERT OR REPLACE INTO %1 (ID,%2) VALUES (?,?)").arg(blobTable_, blob);
        // Takes the row's rowid and looks up the ID itself, because in a clustered table the two
        // differ.
        replaceBlobs_ =
            QStringLiteral("INSERT OR REPLACE INTO %1 (ID,%2) VALUES ((SELECT ID FROM %3 WHERE rowid = ?),?)")
                .arg(blobTable_, blob, name);
        deleteAllBlobs_ = QStringLiteral("DELETE FROM ") + blobTable_;
        blobsById_ = QStringLiteral("SELECT ID,%1 FROM %2 ORDER BY ID").arg(blob, blobTable_);
    }
    // max() over an empty table is NULL, which coalesce turns into 0, so the first ID is 1; with
    // IDs 3 and 7 the next is 8.
    nextId_ = QStringLiteral("SELECT coalesce(max(ID), 0) + 1 FROM ") + name;
    if (!def_.keyColumn.isEmpty()) {
        const QString key = quoted(def_.keyColumn);
        anyKeyMissing_ = QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(name, key);
        keysMissing_ =
            QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 IS NULL").arg(quoted(def_.keySource), name, key);
        setKey_ = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(name, key);
    }
}

// In a clustered table the ID is a column apart from the rowid and is stored as a real, 0
// included.
SqlText::InsertValue SqlText::idValue(std::int64_t id) const
{
    if (!def_.clusterField.isEmpty())
        return double(id);
    // Where the ID is the rowid, an empty one makes SQLite give the next.
    if (id == 0)
        return {};
    return id;
}

SqlText::InsertRow SqlText::insertRow(const std::vector<QVariant> &values, std::int64_t id) const
{
    InsertRow row;
    row.values.reserve(insertColumns_.size());
    for (const InsertColumn &column : insertColumns_) {
        switch (column.kind) {
        case InsertColumn::Field: {
            const QVariant &value = values[std::size_t(column.field)];
            // An AutoInc field takes `id` and ignores its entry in `values`. For the others the
            // order of tests matters: an invalid value becomes NULL first, a double stays a
            // number, and whatever is not a byte array goes in as text, so an int 5 is stored as
            // "5". A null byte array becomes NULL, while an empty one that is not null stays a
            // blob of no bytes.
            if (def_.fields[std::size_t(column.field)].kind == FieldKind::AutoInc)
                row.values.push_back(idValue(id));
            else if (!value.isValid())
                row.values.emplace_back();
            else if (value.typeId() == QMetaType::Double)
                row.values.emplace_back(value.toDouble());
            else if (value.typeId() != QMetaType::QByteArray)
                row.values.emplace_back(Utf8{value.toString().toUtf8()});
            else if (const QByteArray blob = value.toByteArray(); blob.isNull())
                row.values.emplace_back();
            else
                row.values.emplace_back(blob);
            break;
        }
        case InsertColumn::Key:
            row.values.emplace_back(Utf8{sortKey(values[std::size_t(keySource_)].toString()).toUtf8()});
            break;
        case InsertColumn::Rowid: {
            const QVariant &cluster = values[std::size_t(clusterField_)];
            // An empty cluster value counts as 0. The rowid is kept in the row as well as among
            // its parameters, so rows can be ordered by it before they are inserted.
            row.rowid = clusteredRowid(cluster.isValid() ? cluster.toDouble() : 0.0, id);
            row.values.emplace_back(row.rowid);
            break;
        }
        }
    }
    return row;
}

// Expects a statement prepared from insert(), as parameters are matched by position alone. An
// empty value matches none of the types tested and is bound as NULL.
void SqlText::bindInsert(Statement &insert, const InsertRow &row) const
{
    int i = 1;
    for (const InsertValue &value : row.values) {
        if (const auto *number = std::get_if<double>(&value))
            insert.bind(i, *number);
        else if (const auto *integer = std::get_if<std::int64_t>(&value))
            insert.bind(i, *integer);
        else if (const auto *text = std::get_if<Utf8>(&value))
            insert.bindTextInPlace(i, text->bytes.constData(), int(text->bytes.size()));
        else if (const auto *blob = std::get_if<QByteArray>(&value))
            insert.bindBlobInPlace(i, blob->constData(), int(blob->size()));
        else
            insert.bindNull(i);
        ++i;
    }
}

// The one parameter is the rowid in both forms, so a caller need not know where the field is kept.
QString SqlText::selectField(int field) const
{
    const QString name = quoted(def_.fields[std::size_t(field)].name);
    if (blobsApart() && def_.fields[std::size_t(field)].kind == FieldKind::Blob)
        return QStringLiteral("SELECT %1 FROM %2 WHERE ID = (SELECT ID FROM %3 WHERE rowid = ?)")
            .arg(name, blobTable_, table_);
    return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(name, table_);
}

// new_number and number_changed are not SQLite's own functions: they must be registered on the
// connection before this text is prepared. Rows for which number_changed gives false are not
// written.
QString SqlText::setNewNumbers(int field) const
{
    // The rows between the first and the last rowid are visited in order: a
    // satellite's channels lie together.
    return QStringLiteral("UPDATE %1 SET %2 = new_number(rowid) WHERE rowid BETWEEN ? AND ?"
                          " AND number_changed(rowid, ID, %2)")
        .arg(table_, quoted(def_.fields[std::size_t(field)].name));
}

// The returned reference points into the cache, where adding another text can move it, so use it
// before the next call with a different set of fields.
const QString &SqlText::update(std::uint32_t fieldMask, bool withKey) const
{
    // The lowest bit tells whether the key is written: mask 5 gives 11 with the key and 10
    // without. The shift is done in 64 bits so that the mask's top bit is not lost.
    const std::uint64_t cacheKey = (std::uint64_t(fieldMask) << 1) | (withKey ? 1u : 0u);
    auto it = updates_.find(cacheKey);
    if (it != updates_.end())
        return *it;
    QStringList sets;
    // Mask 5 writes fields 0 and 2, and values must be bound in that ascending order. A blob kept
    // apart is skipped even when its bit is set; replaceBlobs() writes it. At least one column
    // must remain, or the SET list is empty and the text is not valid SQL. The 32-bit mask limits
    // a definition to 32 fields.
    for (std::size_t i = 0; i < def_.fields.size(); ++i)
        if ((fieldMask & (1u << i)) && !(blobsApart() && def_.fields[i].kind == FieldKind::Blob))
            sets << quoted(def_.fields[i].name) + QStringLiteral(" = ?");
    if (withKey)
        sets << quoted(def_.keyColumn) + QStringLiteral(" = ?");
    return *updates_.insert(
        cacheKey, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table_, sets.join(QStringLiteral(", "))));
}

// The LEFT JOIN keeps rows that have no entry in the blob table; their blob reads as NULL.
QString SqlText::select(const QString &columns, const QString &where, const QString &orderBy, bool blobs) const
{
    // Joined on ID, the one column both tables have: it names the same
    // value on either side.
    const QString from =
        blobs && blobsApart() ? QStringLiteral("%1 LEFT JOIN %2 USING (ID)").arg(table_, blobTable_) : table_;
    // `where` is appended as it is, so it must bring its own leading space and WHERE. Adding it
    // after arg() keeps a percent sign in it from being taken for a place marker.
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns, from) + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    return sql;
}

} // namespace store
