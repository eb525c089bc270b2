#include "store/Database.h"

#include "store/Error.h"
#include "store/Schema.h"

#include <QDir>

#include <sqlite3.h>

namespace store {

Database::Database() = default;

Database::~Database()
{
    close();
}

void Database::close()
{
    statements_.clear();
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

void Database::ensureOpen(const QString &owner)
{
    if (db_)
        return;
    dir_ = QDir::currentPath();
    const TableDef &channels = channelTableDef();
    const TableDef &satellites = satelliteTableDef();

    // Names the file in a failure at a step that concerns only that file.
    auto fail = [&](const QString &fileName) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
        const int code = db_ ? sqlite3_errcode(db_) & 0xFF : SQLITE_CANTOPEN;
        close();
        throw Error(owner + QStringLiteral(": ") + text + QStringLiteral(": ")
                        + QDir::toNativeSeparators(filePath(fileName)),
                    code);
    };

    const QByteArray mainPath = filePath(channels.fileName).toUtf8();
    if (sqlite3_open_v2(mainPath.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail(channels.fileName);
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Index builds sort in memory rather than in a temporary file.
    sqlite3_exec(db_, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);

    const QString attach = QStringLiteral("ATTACH DATABASE ? AS ") + satellites.schema;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray attachSql = attach.toUtf8();
    const QByteArray satPath = filePath(satellites.fileName).toUtf8();
    if (sqlite3_prepare_v2(db_, attachSql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        fail(satellites.fileName);
    sqlite3_bind_text(stmt, 1, satPath.constData(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(satellites.fileName);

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
            fail(def->fileName);
        for (const QString &create : {def->createSql, def->indexSql})
            if (sqlite3_exec(db_, create.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                fail(def->fileName);
    }
}

Statement &Database::statement(const QString &sql, const QString &owner)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.insert(sql, std::make_shared<Statement>(db_, sql, owner));
    return **it;
}

void Database::exec(const QString &sql, const QString &owner)
{
    char *message = nullptr;
    if (const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message); rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message);
        sqlite3_free(message);
        throw Error(owner + QStringLiteral(": ") + text, rc & 0xFF);
    }
}

bool Database::inTransaction() const
{
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

void Database::rollback() noexcept
{
    if (inTransaction())
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    notifyRollback();
}

void Database::notifyRollback()
{
    for (const auto &listener : rollbackListeners_)
        listener();
}

Transaction::Transaction(Database &db, const QString &owner, Mode mode) : db_(db), owner_(owner)
{
    db_.ensureOpen(owner_);
    if (db_.inTransaction())
        return;
    // IMMEDIATE takes the write locks at once, so a table file locked by
    // another process fails here, after the busy wait, before any change.
    db_.exec(mode == Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), owner_);
    outer_ = true;
}

Transaction::~Transaction()
{
    if (outer_ && !done_)
        db_.rollback();
}

void Transaction::commit()
{
    if (!outer_ || done_)
        return;
    db_.exec(QStringLiteral("COMMIT"), owner_);
    done_ = true;
}

} // namespace store
