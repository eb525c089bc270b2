#pragma once
// The one SQLite connection behind both working tables. CHBASE.DB is the
// main database and SATNAME.db is attached to it, so that one transaction
// can change both files atomically (SQLite's multi-file commit, which needs
// a rollback journal rather than WAL).

#include "store/Statement.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace store {

class Database {
public:
    // How long a statement waits for a table file locked by another process.
    static constexpr int kBusyTimeoutMs = 2000;

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens both table files in the process's current directory on first
    // use, creating a missing file or table; later calls do nothing. `owner`
    // names the table component in error messages.
    void ensureOpen(const QString &owner);
    bool isOpen() const { return db_ != nullptr; }
    QString filePath(const QString &fileName) const { return dir_ + QLatin1Char('/') + fileName; }

    // A prepared statement, kept for reuse for the connection's lifetime.
    Statement &statement(const QString &sql, const QString &owner);
    void exec(const QString &sql, const QString &owner);
    bool inTransaction() const;
    std::int64_t lastInsertId() const;

    // Undoes the open transaction; tables then drop what they cached.
    void rollback() noexcept;
    void onRollback(std::function<void()> listener) { rollbackListeners_.push_back(std::move(listener)); }

private:
    void close();
    void notifyRollback();

    sqlite3 *db_ = nullptr;
    QString dir_;
    QHash<QString, std::shared_ptr<Statement>> statements_;
    std::vector<std::function<void()>> rollbackListeners_;
};

// One transaction over both tables. Nested use joins the outer transaction.
// Without commit(), the destructor rolls back. A read transaction holds the
// tables steady for a long walk and spares SQLite taking its file locks
// again for every statement.
class Transaction {
public:
    enum Mode { Write, Read };
    Transaction(Database &db, const QString &owner, Mode mode = Write);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &db_;
    QString owner_;
    bool outer_ = false;
    bool done_ = false;
};

} // namespace store
