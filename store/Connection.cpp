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
        // only in a new file.
        const QString sql = QStringLiteral("PRAGMA %1.page_size=16384;"
                                           "PRAGMA %1.journal_mode=DELETE;"
                                           "PRAGMA %1.cache_size=-65536;")
                                .arg(def->schema);
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(owner, def->fileName);
        for (const QString &create : {def->createSql, def->indexSql})
            if (sqlite3_exec(db_, create.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                fail(owner, def->fileName);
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
