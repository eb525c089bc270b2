// The rows of a table as images, and putting them back: what undoing a
// change to the rows needs of the table.

#include "store/Fields.h"
#include "store/Table.h"

#include <algorithm>

namespace store {

// Expects the plain fields from firstColumn on, in plainFields() order. The values come back
// indexed by field number, which is how ID is found among them. The blob stays unset; imageById()
// adds it.
Table::RowImage Table::imageOf(const Statement &row, int firstColumn) const
{
    RowImage image;
    image.values = rows_.plainValues(row, firstColumn);
    const QVariant &id = image.values[std::size_t(def_.fieldIndex(field::ID))];
    image.id = id.isValid() ? id.toLongLong() : 0;
    return image;
}

namespace {

// The order is that of plainFields(), and the readers of these columns count on it. The prefix
// stays outside the quotes, as in OLD. or l. before a quoted name.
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
    // Rows are put back by their ID, so one whose ID is not a whole number gets no image.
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
    // The log's primary key is ID, so OR IGNORE drops later entries. A name that goes from A to B
    // to C keeps A. A row inserted and then edited keeps existed 0; one deleted and inserted again
    // under the same ID keeps existed 1 and is later compared as a changed row.
    const QString logOld =
        QStringLiteral("INSERT OR IGNORE INTO %1 (existed,%2) VALUES (1,%3);").arg(logged, columns, old);
    // IF NOT EXISTS lets this run again on the same connection, and the closing DELETE then
    // empties the log left from before. Only the update trigger asks log_changes(); inserts and
    // deletes are logged whatever it returns. The logged columns have no declared type, so SQLite
    // stores the old values without converting them to one.
    db_.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (existed INTEGER, %2, PRIMARY KEY (ID));"
                            "CREATE TRIGGER IF NOT EXISTS %3update AFTER UPDATE ON %4 WHEN log_changes()"
                            " BEGIN %5 END;"
                            "CREATE TRIGGER IF NOT EXISTS %3delete AFTER DELETE ON %4 BEGIN %5 END;"
                            "CREATE TRIGGER IF NOT EXISTS %3insert AFTER INSERT ON %4"
                            " BEGIN INSERT OR IGNORE INTO %6 (existed,ID) VALUES (0,NEW.ID); END;"
                            "DELETE FROM %1;")
                 .arg(log, columns, trigger, def_.qualified(), logOld, logged),
             name_);
    // The temporary log and triggers vanish with their connection; this number tells which
    // connection has them.
    watchedConnection_ = db_.connectionNumber();
    // The notes start over together with the log, so both describe changes since the same moment.
    unlogged_.clear();
    rolledBack_ = false;
}

bool Table::logEmpty()
{
    Statement &query = db_.statement(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM %1)").arg(logName(def_)), name_);
    ResetGuard reset(query);
    // If the query gives no row, the log counts as not empty.
    return query.step() && query.toInt64(0) != 0;
}

Table::Changes Table::takeChanges()
{
    checkOpen();
    const QStringList then = plainNames(def_, sql_, QStringLiteral("l."));
    const QStringList now = plainNames(def_, sql_, QStringLiteral("c."));
    // The left join keeps logged rows that are gone from the table: their c.rowid is NULL, so
    // column 1 reads 0. Columns 0 to 2 are existed, present and ID; the old fields follow, then
    // the current ones.
    Statement &query = db_.statement(
        QStringLiteral(
            "SELECT l.existed, c.rowid IS NOT NULL, l.ID, %1, %2 FROM %3 AS l LEFT JOIN %4 AS c ON c.ID = l.ID")
            .arg(then.join(QLatin1Char(',')), now.join(QLatin1Char(',')), logName(def_), def_.qualified()),
        name_);
    Changes changes;
    {
        // The block ends the read before the log it reads is emptied below.
        ResetGuard reset(query);
        while (query.step())
            addLogged(query, changes);
    }
    db_.statement(QStringLiteral("DELETE FROM ") + logName(def_), name_).run();
    // Must come after the loop: addLogged() takes the IDs it handles out of unlogged_, so what
    // remains is what the log lacks. The other way round, a row in both would be reported twice.
    addUnlogged(changes);
    return changes;
}

namespace {

// A row's fields as they were and as they are, at the same place in both
// lists; nothing when no field differs.
void addFields(Table::Changes &changes, Table::RowFields before, Table::RowFields after)
{
    // Both lists are filled pair by pair, so testing one is enough.
    if (before.fields.empty())
        return;
    changes.before.push_back(std::move(before));
    changes.after.push_back(std::move(after));
}

} // namespace

// A row the numberings noted was noted before the log had it (they note
// only while the log is empty): its numbered fields were as noted before.
void Table::addLogged(const Statement &query, Changes &changes)
{
    const std::vector<int> &plain = sql_.plainFields();
    // With 5 plain fields the old values are in columns 3 to 7 and the current ones in 8 to 12.
    const int thenAt = 3, nowAt = thenAt + int(plain.size());
    const std::int64_t id = query.toInt64(2);
    const bool existed = query.toInt64(0) != 0, present = query.toInt64(1) != 0;
    Unlogged noted;
    if (const auto it = unlogged_.find(id); it != unlogged_.end()) {
        noted = std::move(it->second);
        unlogged_.erase(it);
    }
    // Existed but not present is a deleted row, present but not existed an inserted one. Neither
    // means it was inserted and deleted since the log began, and nothing is reported.
    if (!existed || !present) {
        if (existed) {
            RowImage row{id, rows_.plainValues(query, thenAt), std::nullopt};
            // The log saw the row after it was numbered. If a field went from 4 to 9 by numbering
            // and the row was then deleted, the log says 9 and the image must say 4.
            for (auto &[field, value] : noted.before)
                row.values[std::size_t(field)] = std::move(value);
            changes.deleted.push_back(std::move(row));
        } else if (present) {
            changes.inserted.push_back(id);
        }
        return;
    }
    RowFields before{id, {}}, after{id, {}};
    for (std::size_t f = 0; f < plain.size(); ++f) {
        const int field = plain[f], thenColumn = thenAt + int(f), nowColumn = nowAt + int(f);
        const auto note = std::find_if(noted.before.begin(), noted.before.end(),
                                       [field](const auto &value) { return value.first == field; });
        // Without a note the two columns are compared directly. With one, the noted value is
        // compared with the current one: noted 4 and now 9 is a change, noted 4 and again 4 is
        // not, whatever the log has.
        if (note == noted.before.end() ? query.sameValue(thenColumn, nowColumn)
                                       : note->second == rows_.plainValue(query, nowColumn, field))
            continue;
        before.fields.emplace_back(field, note == noted.before.end() ? rows_.plainValue(query, thenColumn, field)
                                                                     : std::move(note->second));
        after.fields.emplace_back(field, rows_.plainValue(query, nowColumn, field));
    }
    addFields(changes, std::move(before), std::move(after));
}

// The rows the numberings noted that the log does not have, as noted.
void Table::addUnlogged(Changes &changes)
{
    // Without a rollback the noted values after numbering still hold, and rows whose numbers ended
    // where they began drop out. After a rollback they may not, so the table is read again.
    if (rolledBack_ && !unlogged_.empty())
        readUnlogged(changes);
    else
        for (auto &[id, row] : unlogged_)
            if (row.before != row.after)
                addFields(changes, {id, std::move(row.before)}, {id, std::move(row.after)});
    unlogged_.clear();
    rolledBack_ = false;
}

// After a rollback, the noted rows are read as they are instead, in rowid
// order from the first to the last (a satellite's channels lie together): a
// row whose ID is no longer the one noted was deleted, and the log has it.
void Table::readUnlogged(Changes &changes)
{
    std::vector<int> fields;
    // Needs at least one noted row, which addUnlogged() checks before calling.
    std::int64_t first = unlogged_.begin()->second.rowid, last = first;
    for (const auto &[id, row] : unlogged_) {
        first = std::min(first, row.rowid);
        last = std::max(last, row.rowid);
        for (const auto &[field, value] : row.before)
            if (std::find(fields.begin(), fields.end(), field) == fields.end())
                fields.push_back(field);
    }
    // The noted fields follow rowid and ID in the order they were first met: with fields 5 and 3,
    // field 5 is column 2 and field 3 is column 3.
    QStringList columns{QStringLiteral("rowid"), field::ID};
    for (const int field : fields)
        columns << SqlText::quoted(def_.fields[std::size_t(field)].name);
    Statement &rows = db_.statement(
        sql_.select(columns.join(QLatin1Char(',')), QStringLiteral(" WHERE rowid BETWEEN ? AND ?"), QString()), name_);
    ResetGuard reset(rows);
    rows.bind(1, first).bind(2, last);
    while (rows.step()) {
        const auto noted = rows.type(1) == Statement::Integer ? unlogged_.find(rows.toInt64(1)) : unlogged_.end();
        // The range also covers rows never noted, and an ID may now belong to a row with another
        // rowid; both are passed over.
        if (noted == unlogged_.end() || noted->second.rowid != rows.toInt64(0))
            continue;
        RowFields before{noted->first, {}}, after{noted->first, {}};
        for (auto &[field, value] : noted->second.before) {
            const int column = 2 + int(std::find(fields.begin(), fields.end(), field) - fields.begin());
            QVariant now = rows_.plainValue(rows, column, field);
            if (now == value) // a numbering rolled back
                continue;
            before.fields.emplace_back(field, std::move(value));
            after.fields.emplace_back(field, std::move(now));
        }
        addFields(changes, std::move(before), std::move(after));
    }
}

std::optional<std::int64_t> Table::rowidOf(std::int64_t id)
{
    Statement &find =
        db_.statement(sql_.select(QStringLiteral("rowid"), QStringLiteral(" WHERE ID = ?"), QString()), name_);
    // The guard covers both returns, so the shared statement is not left in the middle of a read.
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
    // In a table without a blob field the image's blob stays unset, which restoreRow() takes as
    // nothing to write.
    if (sql_.blobField() >= 0)
        image.blob = rows_.blob(*rowid, sql_.blobField());
    return image;
}

void Table::restoreRow(const RowImage &image)
{
    // A row that still exists is updated in place and keeps its rowid; only a missing one is
    // inserted again, with its former ID.
    if (const std::optional<std::int64_t> rowid = rowidOf(image.id)) {
        EditBuffer buffer(def_, name_);
        buffer.begin(State::Edit);
        for (const int field : sql_.plainFields())
            if (def_.fields[std::size_t(field)].kind != FieldKind::AutoInc)
                buffer.set(field, image.values[std::size_t(field)]);
        // An image without a blob, as images() gives, leaves the stored blob as it is.
        if (image.blob && sql_.blobField() >= 0)
            buffer.set(sql_.blobField(), *image.blob);
        rows_.update(*rowid, buffer);
        return;
    }
    rows_.insert(image.values, image.id, image.blob ? std::optional<QVariant>(*image.blob) : std::nullopt);
}

void Table::restoreFields(const RowFields &row)
{
    const std::optional<std::int64_t> rowid = rowidOf(row.id);
    // A row that is gone cannot be rebuilt from some of its fields, so it is skipped.
    if (!rowid)
        return;
    EditBuffer buffer(def_, name_);
    buffer.begin(State::Edit);
    for (const auto &[field, value] : row.fields)
        if (def_.fields[std::size_t(field)].kind != FieldKind::AutoInc)
            buffer.set(field, value);
    rows_.update(*rowid, buffer);
}

void Table::restore(const std::vector<RowImage> &rows, const std::vector<RowFields> &fields,
                    const std::vector<std::int64_t> &gone)
{
    checkOpen();
    cancel();
    // Taken before any write, while the list still matches the table; it is the rowid the cursor
    // returns to.
    const std::optional<std::int64_t> stay = currentId();
    // Whole rows go first, so that restoreFields() can find a row just put back. Removals go last,
    // so an ID listed in both ends up removed.
    for (const RowImage &image : rows)
        restoreRow(image);
    for (const RowFields &row : fields)
        restoreFields(row);
    for (const std::int64_t id : gone)
        if (const std::optional<std::int64_t> rowid = rowidOf(id))
            rows_.remove(*rowid);
    // The current row may keep its rowid and still have new values, so the cache cannot be trusted
    // to notice.
    cachedId_.reset();
    ++dataGeneration_;
    list_.invalidate(stay);
}

} // namespace store
