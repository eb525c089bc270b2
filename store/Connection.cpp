#include "store/Connection.h"

#include "store/Error.h"
#include "store/Schema.h"

#include <QDir>

#include <sqlite3.h>

namespace store {

Connection::Connection(const QString &folder, const QString &owner) : folder_(folder)
{
    const TableDef &channels = channelTableDef();
    const TableDef &satellites = satelliteTableDef();

    const QByteArray mainPath = filePath(channels.fileName).toUtf8();
    if (sqlite3_open_v2(mainPath.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        fail(owner, channels.fileName);
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Index builds sort in memory rather than in a temporary file.
    sqlite3_exec(db_, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);

    const QString attach = QStringLiteral("ATTACH DATABASE ? AS ") + satellites.schema;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray attachSql = attach.toUtf8();
    const QByteArray satPath = filePath(satellites.fileName).toUtf8();
    if (sqlite3_prepare_v2(db_, attachSql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        fail(owner, satellites.fileName);
    sqlite3_bind_text(stmt, 1, satPath.constData(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(owner, satellites.fileName);

    // Reading each file's schema tells a file that is not a database, before
    // anything is written to it. A rollback journal (not WAL) keeps the
    // commit of both files atomic.
    for (const TableDef *def : {&channels, &satellites}) {
        // Large pages mean fewer writes per commit; the size takes effect
        // only in a new file. Pages freed when a table is replaced go to the
        // free list as they are, not overwritten with zeros first (which
        // would write and journal every page of the old table once more);
        // the next Import reuses them. A 16 MB cache per file holds what a
        // click needs; an Import larger than that writes its new pages out
        // early, which keeps the memory bounded whatever the list's size.
        const QString sql = QStringLiteral("PRAGMA %1.page_size=16384;"
                                           "PRAGMA %1.journal_mode=DELETE;"
                                           "PRAGMA %1.secure_delete=OFF;"
                                           "PRAGMA %1.cache_size=-16384;")
                                .arg(def->schema);
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(owner, def->fileName);
        QString tables = def->tableSql.arg(def->qualified());
        if (!def->blobTable.isEmpty())
            tables += def->blobTableSql.arg(def->qualifiedBlobTable());
        if (sqlite3_exec(db_, tables.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(owner, def->fileName);
        moveBlobsApart(*def, owner);
        const QString rest = def->triggerSql + def->indexSql;
        if (sqlite3_exec(db_, rest.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(owner, def->fileName);
    }
}

// Tables written by an earlier version keep their blobs in the rows; they
// move to the blob table once, in one transaction.
void Connection::moveBlobsApart(const TableDef &def, const QString &owner)
{
    if (def.blobTable.isEmpty())
        return;
    QStringList blobs;
    for (const FieldDef &field : def.fields)
        if (field.kind == FieldKind::Blob)
            blobs << field.name;
    sqlite3_stmt *info = nullptr;
    const QByteArray infoSql = QStringLiteral("PRAGMA %1.table_info(%2)").arg(def.schema, def.tableName).toUtf8();
    if (sqlite3_prepare_v2(db_, infoSql.constData(), -1, &info, nullptr) != SQLITE_OK)
        fail(owner, def.fileName);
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
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
        const int code = sqlite3_errcode(db_) & 0xFF;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        release();
        throw Error(owner + QStringLiteral(": ") + text + QStringLiteral(": ")
                        + QDir::toNativeSeparators(filePath(def.fileName)),
                    code);
    }
}

Connection::~Connection()
{
    release();
}

void Connection::release() noexcept
{
    statements_.clear(); // finalized before the handle closes
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

// Names the file in a failure at a step that concerns only that file.
void Connection::fail(const QString &owner, const QString &fileName)
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
    const int code = db_ ? sqlite3_errcode(db_) & 0xFF : SQLITE_CANTOPEN;
    release(); // a constructor that throws runs no destructor
    throw Error(owner + QStringLiteral(": ") + text + QStringLiteral(": ")
                    + QDir::toNativeSeparators(filePath(fileName)),
                code);
}

Statement &Connection::statement(const QString &sql, const QString &owner)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.insert(sql, std::make_shared<Statement>(db_, sql, owner));
    return **it;
}

} // namespace store
