// The rows of a table as images, and putting them back: what undoing a
// change to the rows needs of the table.

#include "store/Table.h"

namespace store {

Table::RowImage Table::imageOf(const Statement &row, int firstColumn) const
{
    RowImage image;
    image.values = rows_.plainValues(row, firstColumn);
    const QVariant &id = image.values[std::size_t(def_.fieldIndex(QStringLiteral("ID")))];
    image.id = id.isValid() ? id.toLongLong() : 0;
    return image;
}

namespace {

QStringList plainNames(const TableDef &def, const SqlText &sql, const QString &prefix)
{
    QStringList columns;
    for (const int field : sql.plainFields())
        columns << prefix + SqlText::quoted(def.fields[std::size_t(field)].name);
    return columns;
}

QString logName(const TableDef &def)
{
    return QStringLiteral("temp.") + def.tableName + QStringLiteral("_changes");
}

} // namespace

std::vector<Table::RowImage> Table::images()
{
    checkOpen();
    std::vector<RowImage> images;
    Statement &rows = db_.statement(sql_.select(plainNames(def_, sql_, QString()).join(QLatin1Char(',')),
                                                QStringLiteral(" WHERE typeof(ID) = 'integer'"), QString()),
                                    name_);
    ResetGuard reset(rows);
    while (rows.step())
        images.push_back(imageOf(rows, 0));
    return images;
}

// The log keeps a row's first change only: its fields then are what an undo
// puts back. Temporary triggers are this connection's alone; the table's
// file holds nothing of them.
void Table::watchChanges()
{
    checkOpen();
    const QString log = logName(def_);
    const QString trigger = QStringLiteral("temp.") + def_.tableName + QStringLiteral("_log_");
    const QString columns = plainNames(def_, sql_, QString()).join(QLatin1Char(','));
    const QString old = plainNames(def_, sql_, QStringLiteral("OLD.")).join(QLatin1Char(','));
    // A trigger names the table it writes unqualified: a temporary
    // trigger finds the temporary log first.
    const QString logged = def_.tableName + QStringLiteral("_changes");
    const QString logOld =
        QStringLiteral("INSERT OR IGNORE INTO %1 (existed,%2) VALUES (1,%3);").arg(logged, columns, old);
    db_.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (existed INTEGER, %2, PRIMARY KEY (ID));"
                            "CREATE TRIGGER IF NOT EXISTS %3update AFTER UPDATE ON %4 BEGIN %5 END;"
                            "CREATE TRIGGER IF NOT EXISTS %3delete AFTER DELETE ON %4 BEGIN %5 END;"
                            "CREATE TRIGGER IF NOT EXISTS %3insert AFTER INSERT ON %4"
                            " BEGIN INSERT OR IGNORE INTO %6 (existed,ID) VALUES (0,NEW.ID); END;"
                            "DELETE FROM %1;")
                 .arg(log, columns, trigger, def_.qualified(), logOld, logged),
             name_);
}

std::vector<Table::Change> Table::takeChanges()
{
    checkOpen();
    const QStringList then = plainNames(def_, sql_, QStringLiteral("l."));
    const QStringList now = plainNames(def_, sql_, QStringLiteral("c."));
    const int fields = int(then.size());
    Statement &query = db_.statement(
        QStringLiteral("SELECT l.existed, c.rowid IS NOT NULL, %1, %2 FROM %3 AS l"
                       " LEFT JOIN %4 AS c ON c.ID = l.ID")
            .arg(then.join(QLatin1Char(',')), now.join(QLatin1Char(',')), logName(def_), def_.qualified()),
        name_);
    std::vector<Change> changes;
    {
        ResetGuard reset(query);
        while (query.step()) {
            Change change;
            change.id = query.toInt64(2);
            if (query.toInt64(0) != 0)
                change.before = rows_.plainValues(query, 2);
            if (query.toInt64(1) != 0)
                change.after = rows_.plainValues(query, 2 + fields);
            changes.push_back(std::move(change));
        }
    }
    db_.statement(QStringLiteral("DELETE FROM ") + logName(def_), name_).run();
    return changes;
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
    rows_.insert(image.values, image.id, image.blob ? std::optional<QVariant>(*image.blob) : std::nullopt);
}

void Table::restore(const std::vector<RowImage> &rows, const std::vector<std::int64_t> &gone)
{
    checkOpen();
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
