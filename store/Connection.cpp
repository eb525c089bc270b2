#include "store/Connection.h"

#include "store/Error.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

namespace store {

namespace {

// Failures at open that say the file itself is bad rather than that it
// cannot be used just now (locked, read-only, a full disk, an I/O error):
// besides damage the engine reports, rows that the unique index being
// built refuses.
bool isDamage(int rc)
{
    return isDamageCode(rc) || (rc & 0xFF) == SQLITE_CONSTRAINT;
}

// Whether the file holds nothing but this program's table with its columns
// (or nothing yet). Another database given the same name is not ours.
// Returns SQLite's result code of the queries; `reason` is set when the
// file is not ours.
int holdsOurTable(sqlite3 *db, const TableDef &def, QString &reason)
{
    // The names in the file, and the columns of the table if it is there.
    auto names = [&](const QString &sql, int column, QStringList &out) {
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column))).toLower();
            rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    QStringList tables;
    int rc = names(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type IN ('table', 'view')"
                                  " AND name NOT LIKE 'sqlite_%'")
                       .arg(def.schema),
                   0, tables);
    if (rc != SQLITE_OK)
        return rc;
    // Its own table, the table of its blobs, and the one an Import is
    // loading (left only by a failed load that nothing committed).
    QStringList ours{def.tableName.toLower(), def.tableName.toLower() + QStringLiteral("_load")};
    if (!def.blobTable.isEmpty())
        ours << def.blobTable.toLower() << def.blobTable.toLower() + QStringLiteral("_load");
    for (const QString &table : tables)
        if (!ours.contains(table)) {
            reason = QStringLiteral("в файле есть таблицы другой программы");
            return SQLITE_OK;
        }
    if (!tables.contains(def.tableName.toLower()))
        return SQLITE_OK;
    QStringList columns;
    rc = names(QStringLiteral("PRAGMA %1.table_info(%2)").arg(def.schema, def.tableName), 1, columns);
    if (rc != SQLITE_OK)
        return rc;
    QStringList wanted;
    for (const FieldDef &field : def.fields)
        if (field.kind != FieldKind::Blob || def.blobTable.isEmpty())
            wanted << field.name.toLower();
    wanted << def.keyColumn.toLower();
    for (const QString &column : wanted)
        if (!columns.contains(column)) {
            reason = QStringLiteral("в таблице %1 нет поля %2: это не рабочая таблица этой программы")
                         .arg(def.tableName, column);
            return SQLITE_OK;
        }
    return SQLITE_OK;
}

} // namespace

Connection::Connection(const QString &folder, const QString &owner, bool deepCheck,
                       const std::function<QString(const QString &, const QString &)> &ownerOf)
    : folder_(folder)
{
    const TableDef &channels = channelTableDef();
    const TableDef &satellites = satelliteTableDef();

    // A failure at a step that concerns one file names that file: as
    // damage when the file itself is bad, otherwise as an error.
    const std::function<bool(int, const QString &)> check = [&](int rc, const QString &fileName) {
        if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
            return true;
        const QString text =
            QString::fromUtf8(db_ && sqlite3_errcode(db_) == rc ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        if (isDamage(rc)) {
            close();
            throw Damaged{fileName, text};
        }
        close();
        const QString path = QDir::toNativeSeparators(filePath(fileName));
        throw Error(engineMessage(ownerOf(fileName, owner), rc,
                                  text.contains(path) ? text : text + QStringLiteral(": ") + path, QString()),
                    rc & 0xFF);
    };
    auto execIn = [&](const QString &sql, const QString &fileName) {
        return check(sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr), fileName);
    };

    const QByteArray mainPath = filePath(channels.fileName).toUtf8();
    if (!check(sqlite3_open_v2(mainPath.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
               channels.fileName))
        return;
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Index builds sort in memory rather than in a temporary file.
    sqlite3_exec(db_, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    // Reading the schema tells a file that is not a database (and rolls
    // back a journal left hot by a killed process) before anything is
    // written to it, and before the other file is attached, so that the
    // message names the right one.
    if (!execIn(QStringLiteral("SELECT count(*) FROM main.sqlite_master"), channels.fileName))
        return;

    const QString attach = QStringLiteral("ATTACH DATABASE ? AS ") + satellites.schema;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray satPath = filePath(satellites.fileName).toUtf8();
    if (!check(sqlite3_prepare_v2(db_, attach.toUtf8().constData(), -1, &stmt, nullptr), satellites.fileName))
        return;
    sqlite3_bind_text(stmt, 1, satPath.constData(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (!check(rc, satellites.fileName))
        return;

    for (const TableDef *def : {&channels, &satellites}) {
        // Large pages mean fewer writes per commit; the size takes effect
        // only in a new file. A rollback journal (not WAL) keeps the commit
        // of both files atomic; EXTRA syncs the folder after the journal is
        // deleted, so that a commit reported done survives a power cut.
        // Pages freed when a table is replaced go to the free list as they
        // are, not overwritten with zeros first (which would write and
        // journal every page of the old table once more); the next Import
        // reuses them. A 16 MB cache per file holds what a click needs; an
        // Import larger than that writes its new pages out early, which
        // keeps the memory bounded whatever the list's size.
        const QString sql = QStringLiteral("SELECT count(*) FROM %1.sqlite_master;"
                                           "PRAGMA %1.page_size=16384;"
                                           "PRAGMA %1.journal_mode=DELETE;"
                                           "PRAGMA %1.synchronous=EXTRA;"
                                           "PRAGMA %1.secure_delete=OFF;"
                                           "PRAGMA %1.cache_size=-16384;")
                                .arg(def->schema);
        if (!execIn(sql, def->fileName))
            return;
        QString reason;
        if (!check(holdsOurTable(db_, *def, reason), def->fileName))
            return;
        if (!reason.isEmpty()) {
            close();
            throw Damaged{def->fileName, reason};
        }
        QString tables = def->tableSql.arg(def->qualified());
        if (!def->blobTable.isEmpty())
            tables += def->blobTableSql.arg(def->qualifiedBlobTable());
        if (!execIn(tables, def->fileName))
            return;
        moveBlobsApart(*def, check);
        if (!execIn(def->triggerSql + def->indexSql, def->fileName))
            return;
        if (deepCheck) {
            sqlite3_stmt *quick = nullptr;
            const QByteArray sql = QStringLiteral("PRAGMA %1.quick_check(1)").arg(def->schema).toUtf8();
            if (!check(sqlite3_prepare_v2(db_, sql.constData(), -1, &quick, nullptr), def->fileName))
                return;
            const int step = sqlite3_step(quick);
            const QString result = step == SQLITE_ROW
                                       ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(quick, 0)))
                                       : QString();
            sqlite3_finalize(quick);
            if (!check(step, def->fileName))
                return;
            // A page the check could not read (an I/O error: a page number
            // in range is read or refused for corruption with its own
            // message) is not a sign of a damaged file.
            static const QRegularExpression readError(QStringLiteral("unable to get the page\\. error code=(\\d+)"));
            if (const auto match = readError.match(result); match.hasMatch()) {
                const int code = match.captured(1).toInt();
                if ((code & 0xFF) != SQLITE_CORRUPT)
                    check(code, def->fileName); // throws
            }
            if (result.contains(QLatin1String("failed to get page")))
                check(SQLITE_IOERR, def->fileName); // throws
            if (result != QStringLiteral("ok")) {
                close();
                throw Damaged{def->fileName, QStringLiteral("database disk image is malformed (%1)").arg(result)};
            }
        }
    }
}

Connection::~Connection()
{
    close();
}

void Connection::close() noexcept
{
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

// Tables written by an earlier version keep their blobs in the rows; they
// move to the blob table once, in one transaction.
void Connection::moveBlobsApart(const TableDef &def, const std::function<bool(int, const QString &)> &check)
{
    if (def.blobTable.isEmpty())
        return;
    QStringList blobs;
    for (const FieldDef &field : def.fields)
        if (field.kind == FieldKind::Blob)
            blobs << field.name;
    sqlite3_stmt *info = nullptr;
    const QByteArray infoSql = QStringLiteral("PRAGMA %1.table_info(%2)").arg(def.schema, def.tableName).toUtf8();
    check(sqlite3_prepare_v2(db_, infoSql.constData(), -1, &info, nullptr), def.fileName);
    bool inRows = false;
    while (sqlite3_step(info) == SQLITE_ROW)
        inRows = inRows
                 || blobs.contains(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1))),
                                   Qt::CaseInsensitive);
    sqlite3_finalize(info);
    if (!inRows)
        return;
    QStringList quotedBlobs, present;
    for (const QString &blob : blobs) {
        quotedBlobs << QLatin1Char('"') + blob + QLatin1Char('"');
        present << quotedBlobs.last() + QStringLiteral(" IS NOT NULL");
    }
    QString sql = QStringLiteral("BEGIN IMMEDIATE;"
                                 "INSERT OR REPLACE INTO %1 (ID,%3) SELECT ID,%3 FROM %2 WHERE ID IS NOT NULL AND (%4);")
                      .arg(def.qualifiedBlobTable(), def.qualified(), quotedBlobs.join(QLatin1Char(',')),
                           present.join(QStringLiteral(" OR ")));
    for (const QString &blob : quotedBlobs)
        sql += QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;").arg(def.qualified(), blob);
    sql += QStringLiteral("COMMIT;");
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        check(rc, def.fileName); // throws
    }
}

} // namespace store
