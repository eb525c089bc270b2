/*
 * Gathers what changed in a table between watch() and take(). Temporary triggers log each changed
 * row's old values, while noteNumbers() keeps renumbered fields in memory, in noted_. take()
 * compares the log with the table as it is now, merges in the notes for the same rows, then adds
 * the rows that were only noted. A rollback undoes the log by itself but not the notes, so a
 * listener sets rolledBack_ and take() reads those rows again.
 */
#include "store/ChangeLog.h"

#include "store/Fields.h"
#include "store/Statement.h"

#include <algorithm>

namespace store {

namespace {

QString logName(const TableDef &def)
{
    return QStringLiteral("temp.") + def.tableName + QStringLiteral("_changes");
}

// A row's fields as they were and as they are, at the same place in both
// lists; nothing when no field differs.
void addFields(ChangeLog::Changes &changes, RowFields before, RowFields after)
{
    // Both lists are filled in step, so testing one is enough.
    if (before.fields.empty())
        return;
    changes.before.push_back(std::move(before));
    changes.after.push_back(std::move(after));
}

} // namespace

ChangeLog::ChangeLog(const TableContext &table, RowAccess &rows) : table_(table), rows_(rows)
{
    // The listener holds `this`, so the destructor has to remove it before the object goes.
    rollbackListener_ = table_.db.onRollback([this] { rolledBack_ = true; });
}

ChangeLog::~ChangeLog()
{
    table_.db.removeRollbackListener(rollbackListener_);
}

// Temporary triggers are this connection's alone; the table's file holds
// nothing of them.
void ChangeLog::watch()
{
    const TableDef &def = table_.def;
    const QString log = logName(def);
    const QString trigger = QStringLiteral("temp.") + def.tableName + QStringLiteral("_log_");
    const QString columns = table_.sql.plainColumns().join(QLatin1Char(','));
    const QString old = table_.sql.plainColumns(QStringLiteral("OLD.")).join(QLatin1Char(','));
    // A trigger names the table it writes unqualified: a temporary
    // trigger finds the temporary log first.
    const QString logged = def.tableName + QStringLiteral("_changes");
    const QString logOld =
        QStringLiteral("INSERT OR IGNORE INTO %1 (existed,%2) VALUES (1,%3);").arg(logged, columns, old);
    // ID is the log's key and inserts ignore conflicts, so only the first change to a row is kept:
    // its values as they were at watch(). A row inserted and then updated keeps existed = 0; one
    // deleted and inserted again under its ID keeps existed = 1 and is later compared like an
    // update. Only updates ask log_changes(). The closing DELETE empties a log left from an
    // earlier watch.
    table_.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (existed INTEGER, %2, PRIMARY KEY (ID));"
                                  "CREATE TRIGGER IF NOT EXISTS %3update AFTER UPDATE ON %4 WHEN log_changes()"
                                  " BEGIN %5 END;"
                                  "CREATE TRIGGER IF NOT EXISTS %3delete AFTER DELETE ON %4 BEGIN %5 END;"
                                  "CREATE TRIGGER IF NOT EXISTS %3insert AFTER INSERT ON %4"
                                  " BEGIN INSERT OR IGNORE INTO %6 (existed,ID) VALUES (0,NEW.ID); END;"
                                  "DELETE FROM %1;")
                       .arg(log, columns, trigger, def.qualified(), logOld, logged),
                   table_.owner);
    // The log and its triggers vanish with their connection; this number tells whether they are
    // still there.
    watchedConnection_ = table_.db.connectionNumber();
    noted_.clear();
    rolledBack_ = false;
}

bool ChangeLog::empty()
{
    Statement &query =
        table_.statement(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM %1)").arg(logName(table_.def)));
    ResetGuard reset(query);
    return query.step() && query.toInt64(0) != 0;
}

bool ChangeLog::notesNumbers()
{
    // The connection is checked first, since on another one the log table that empty() reads may
    // not exist.
    return watchedConnection_ == table_.db.connectionNumber() && empty();
}

void ChangeLog::noteNumbers(int field, const std::vector<NewNumbers::Change> &changes)
{
    // The first noting fixes the rowid and the value before; later ones replace only the value
    // after. A number going from 5 to 7 and then to 9 is kept as 5 before and 9 after.
    for (const NewNumbers::Change &change : changes) {
        Noted &row = noted_.try_emplace(change.id, Noted{change.rowid, {}, {}}).first->second;
        const auto noted = std::find_if(row.after.begin(), row.after.end(),
                                        [field](const auto &value) { return value.first == field; });
        if (noted != row.after.end()) {
            noted->second = change.number;
            continue;
        }
        // Both lists grow together, so a field has the same place in each and addNoted() can
        // compare them whole. A number that was missing is noted as a null value.
        row.before.emplace_back(field, change.before ? QVariant(*change.before) : QVariant());
        row.after.emplace_back(field, change.number);
    }
}

ChangeLog::Changes ChangeLog::take()
{
    const QStringList then = table_.sql.plainColumns(QStringLiteral("l."));
    const QStringList now = table_.sql.plainColumns(QStringLiteral("c."));
    // The left join keeps logged rows that are gone from the table; their c columns are null,
    // which column 1 reports.
    Statement &query = table_.statement(
        QStringLiteral(
            "SELECT l.existed, c.rowid IS NOT NULL, l.ID, %1, %2 FROM %3 AS l LEFT JOIN %4 AS c ON c.ID = l.ID")
            .arg(then.join(QLatin1Char(',')), now.join(QLatin1Char(',')), logName(table_.def), table_.def.qualified()));
    Changes changes;
    {
        // The guard's block ends the query before the log it reads is emptied.
        ResetGuard reset(query);
        while (query.step())
            addLogged(query, changes);
    }
    table_.statement(QStringLiteral("DELETE FROM ") + logName(table_.def)).run();
    // Comes after the logged rows, because addLogged() removes the notes it has used and what is
    // left was never logged.
    addNoted(changes);
    return changes;
}

// A row the numberings noted was noted before the log had it (they note
// only while the log is empty): its numbered fields were as noted before.
void ChangeLog::addLogged(const Statement &query, Changes &changes)
{
    const std::vector<int> &plain = table_.sql.plainFields();
    // Columns 0 to 2 are existed, present and ID. With four plain fields the old values are
    // columns 3 to 6 and the present ones 7 to 10.
    const int thenAt = 3, nowAt = thenAt + int(plain.size());
    const std::int64_t id = query.toInt64(2);
    const bool existed = query.toInt64(0) != 0, present = query.toInt64(1) != 0;
    Noted noted;
    if (const auto it = noted_.find(id); it != noted_.end()) {
        // Taken out of noted_ so that addNoted() does not report the row a second time.
        noted = std::move(it->second);
        noted_.erase(it);
    }
    // A row inserted and deleted again since watch() neither existed nor is present, and leaves no
    // trace.
    if (!existed || !present) {
        if (existed) {
            RowImage row{id, rows_.plainValues(query, thenAt), std::nullopt};
            // The log saw the row after its renumbering, so the numbers noted earlier replace the
            // logged ones.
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
        // A noted field is compared from its noted value: noted as 5, logged as 7 and now 5 again,
        // it has not changed. Other fields are compared between the two columns of the query.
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
void ChangeLog::addNoted(Changes &changes)
{
    // Without a rollback the notes hold as they are, and a row whose numbers came back to their
    // first values is dropped. After one, the notes cannot tell which numberings survived.
    if (rolledBack_ && !noted_.empty())
        readNoted(changes);
    else
        for (auto &[id, row] : noted_)
            if (row.before != row.after)
                addFields(changes, {id, std::move(row.before)}, {id, std::move(row.after)});
    noted_.clear();
    rolledBack_ = false;
}

// After a rollback, the noted rows are read as they are instead, in rowid
// order from the first to the last (a satellite's channels lie together): a
// row whose ID is no longer the one noted was deleted, and the log has it.
void ChangeLog::readNoted(Changes &changes)
{
    std::vector<int> fields;
    // noted_ must not be empty here, which addNoted() checks.
    std::int64_t first = noted_.begin()->second.rowid, last = first;
    for (const auto &[id, row] : noted_) {
        first = std::min(first, row.rowid);
        // One range covers all noted rows, so a single pass reads them; rows between them that
        // were not noted are skipped below.
        last = std::max(last, row.rowid);
        for (const auto &[field, value] : row.before)
            if (std::find(fields.begin(), fields.end(), field) == fields.end())
                fields.push_back(field);
    }
    // Rows may have different fields noted, so the query reads every field noted for at least one
    // of them. Column 0 is the rowid, column 1 the ID, and the fields follow from column 2 in the
    // order of `fields`.
    QStringList columns{QStringLiteral("rowid"), field::ID};
    for (const int field : fields)
        columns << SqlText::quoted(table_.def.fields[std::size_t(field)].name);
    Statement &rows = table_.statement(
        table_.sql.select(columns.join(QLatin1Char(',')), QStringLiteral(" WHERE rowid BETWEEN ? AND ?"), QString()));
    ResetGuard reset(rows);
    rows.bind(1, first).bind(2, last);
    while (rows.step()) {
        const auto noted = rows.type(1) == Statement::Integer ? noted_.find(rows.toInt64(1)) : noted_.end();
        if (noted == noted_.end() || noted->second.rowid != rows.toInt64(0))
            continue;
        RowFields before{noted->first, {}}, after{noted->first, {}};
        for (auto &[field, value] : noted->second.before) {
            const int column = 2 + int(std::find(fields.begin(), fields.end(), field) - fields.begin());
            QVariant now = rows_.plainValue(rows, column, field);
            if (now == value) // a numbering rolled back
                continue;
            // The notes are moved from here, which is fine as addNoted() clears them next.
            before.fields.emplace_back(field, std::move(value));
            after.fields.emplace_back(field, std::move(now));
        }
        addFields(changes, std::move(before), std::move(after));
    }
}

} // namespace store
