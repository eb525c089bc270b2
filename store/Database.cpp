#include "store/Database.h"

#include "store/Error.h"

#include <QDir>

#include <sqlite3.h>

namespace store {

Database::Database() = default;

Database::~Database() = default;

void Database::ensureOpen(const QString &owner)
{
    if (!connection_)
        connection_ = std::make_unique<Connection>(QDir::currentPath(), owner);
}

Statement &Database::statement(const QString &sql, const QString &owner)
{
    ensureOpen(owner);
    return connection_->statement(sql, owner);
}

void Database::exec(const QString &sql, const QString &owner)
{
    ensureOpen(owner);
    char *message = nullptr;
    if (const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &message); rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message);
        sqlite3_free(message);
        throw Error(owner + QStringLiteral(": ") + text, rc & 0xFF);
    }
}

bool Database::inTransaction() const
{
    return handle() && sqlite3_get_autocommit(handle()) == 0;
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(handle());
}

void Database::rollback() noexcept
{
    if (inTransaction())
        sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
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

Transaction::Transaction(Database &db, const QString &owner, const TableDef &table) : db_(db), owner_(owner)
{
    db_.ensureOpen(owner_);
    if (db_.inTransaction())
        return;
    db_.exec(QStringLiteral("BEGIN"), owner_);
    outer_ = true;
    // A write that changes nothing takes the file's write lock now, after
    // the busy wait, before any change; the other file stays unlocked.
    try {
        db_.exec(QStringLiteral("UPDATE %1 SET ID = ID WHERE 0").arg(table.qualified()), owner_);
    } catch (...) {
        db_.rollback();
        throw;
    }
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
