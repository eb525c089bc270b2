#include "store/SchemaCheck.h"

#include "store/Schema.h"
#include "store/Statement.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

namespace store {

namespace {

// A statement's text with the differences that do not change what it
// means taken out: letter case, runs of white space, white space beside
// punctuation, quotes around a plain name.
QString normalSql(const QString &sql)
{
    static const QRegularExpression quoted(QStringLiteral("[\"`\\[]([A-Za-z_][A-Za-z0-9_]*)[\"`\\]]"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression besidePunctuation(QStringLiteral(" ?([(),;=]) ?"));
    QString text = sql.toLower();
    text.replace(quoted, QStringLiteral("\\1"));
    text.replace(space, QStringLiteral(" "));
    text.replace(besidePunctuation, QStringLiteral("\\1"));
    return text.trimmed();
}

// One entry of a database's schema table.
struct SchemaEntry {
    QString type, name, table, sql;
    bool operator==(const SchemaEntry &other) const
    {
        return type == other.type && name.compare(other.name, Qt::CaseInsensitive) == 0
               && table.compare(other.table, Qt::CaseInsensitive) == 0 && normalSql(sql) == normalSql(other.sql);
    }
};

QList<SchemaEntry> readSchema(sqlite3 *db, const QString &schema, const QString &owner, const QString &where)
{
    QList<SchemaEntry> entries;
    Statement query(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_master").arg(schema), owner,
                    where);
    while (query.step()) {
        // The engine writes these as text; a name stored as a blob reads
        // the same but matches nothing the engine looks for by name (a
        // trigger that DROP TABLE would then leave behind).
        bool allText = true;
        for (int column = 0; column < 4; ++column)
            allText = allText && query.type(column) == Statement::Text;
        entries << SchemaEntry{allText ? query.toText(0) : QStringLiteral("?"), query.toText(1), query.toText(2),
                               query.toText(3)};
    }
    return entries;
}

// Every schema entry this program writes into the file of `def`: learned
// by running the very statements it runs, on empty databases in memory, so
// that the texts are the engine's own. Fresh tables, and an Import's new
// tables, left by a failed load or renamed into place.
QList<SchemaEntry> learnSchema(const TableDef &def)
{
    const QString load = def.schema + QLatin1Char('.') + def.tableName + QStringLiteral("_load");
    const QString blobLoad =
        def.blobTable.isEmpty() ? QString() : def.schema + QLatin1Char('.') + def.blobTable + QStringLiteral("_load");
    QString swap =
        QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;").arg(def.qualified(), load, def.tableName);
    if (!blobLoad.isEmpty())
        swap += QStringLiteral("DROP TABLE %1; ALTER TABLE %2 RENAME TO %3;")
                    .arg(def.qualifiedBlobTable(), blobLoad, def.blobTable);
    sqlite3 *db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr);
    sqlite3_exec(db, "ATTACH DATABASE ':memory:' AS sat", nullptr, nullptr, nullptr);
    QList<SchemaEntry> entries;
    for (const QString &step : {def.createSql(), def.tablesSql(load, blobLoad), swap + def.triggerSql + def.indexSql}) {
        if (sqlite3_exec(db, step.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("the program's own schema statement failed: %s", sqlite3_errmsg(db));
        for (const SchemaEntry &entry : readSchema(db, def.schema, QString(), QString()))
            if (!entries.contains(entry))
                entries << entry;
    }
    sqlite3_close(db);
    return entries;
}

const QList<SchemaEntry> &ourSchema(const TableDef &def)
{
    static const QList<SchemaEntry> channels = learnSchema(channelTableDef());
    static const QList<SchemaEntry> satellites = learnSchema(satelliteTableDef());
    return &def == &channelTableDef() ? channels : satellites;
}

} // namespace

namespace {

// Why `entry`, which is none of this program's, makes the file another's.
QString whyForeign(const SchemaEntry &entry, const TableDef &def)
{
    const QStringList ourNames{def.tableName, def.tableName + QStringLiteral("_load"), def.blobTable,
                               def.blobTable + QStringLiteral("_load")};
    if (entry.type == QLatin1String("view"))
        return QStringLiteral("в файле есть представление (view) %1: это не рабочая таблица этой программы")
            .arg(entry.name);
    if (entry.type == QLatin1String("trigger"))
        return QStringLiteral("в файле есть триггер %1, которого эта программа не создаёт").arg(entry.name);
    if (entry.type == QLatin1String("index"))
        return QStringLiteral("в файле есть индекс %1, которого эта программа не создаёт").arg(entry.name);
    if (ourNames.contains(entry.name, Qt::CaseInsensitive))
        return QStringLiteral("таблица %1 устроена иначе, чем рабочая таблица этой программы").arg(entry.name);
    return QStringLiteral("в файле есть таблицы другой программы");
}

} // namespace

QString foreignSchema(sqlite3 *db, const TableDef &def, const QString &owner, const QString &where)
{
    const QList<SchemaEntry> entries = readSchema(db, def.schema, owner, where);
    // Each index and trigger with the table it belongs to.
    QStringList tables;
    for (const SchemaEntry &entry : entries)
        if (entry.type == QLatin1String("table"))
            tables << entry.name.toLower();
    for (const SchemaEntry &entry : entries)
        if (entry.type != QLatin1String("table") && !tables.contains(entry.table.toLower()))
            return QStringLiteral("в файле есть %1 без таблицы %2").arg(entry.name, entry.table);
    // The statistics tables ANALYZE writes (in the stock shell, say) hold
    // numbers for the query planner and nothing that runs.
    static const QList<SchemaEntry> statistics{
        {QStringLiteral("table"), QStringLiteral("sqlite_stat1"), QStringLiteral("sqlite_stat1"),
         QStringLiteral("CREATE TABLE sqlite_stat1(tbl,idx,stat)")},
        {QStringLiteral("table"), QStringLiteral("sqlite_stat4"), QStringLiteral("sqlite_stat4"),
         QStringLiteral("CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)")}};
    const QList<SchemaEntry> &ours = ourSchema(def);
    for (const SchemaEntry &entry : entries)
        if (!ours.contains(entry) && !statistics.contains(entry))
            return whyForeign(entry, def);
    return QString();
}

} // namespace store
