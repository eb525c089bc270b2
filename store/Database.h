#pragma once
// The working tables' database as the sessions hold it. The tables are
// looked up in the process's current directory when first used, not when
// the window is made, so the connection (which opens its handle in its
// constructor and closes it in its destructor) is made on first use.

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace store {

class Database {
public:
    static constexpr int kBusyTimeoutMs = Connection::kBusyTimeoutMs;

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens both table files in the process's current directory on first
    // use, creating a missing file or table; later calls do nothing. `owner`
    // names the table component in error messages.
    void ensureOpen(const QString &owner);
    bool isOpen() const { return connection_ != nullptr; }
    QString filePath(const QString &fileName) const { return connection_->filePath(fileName); }

    // A prepared statement, kept for reuse for the connection's lifetime.
    Statement &statement(const QString &sql, const QString &owner);
    void exec(const QString &sql, const QString &owner);
    bool inTransaction() const;
    std::int64_t lastInsertId() const;

    // Undoes the open transaction; tables then drop what they cached.
    void rollback() noexcept;
    void onRollback(std::function<void()> listener) { rollbackListeners_.push_back(std::move(listener)); }

private:
    void notifyRollback();
    sqlite3 *handle() const { return connection_ ? connection_->handle() : nullptr; }

    std::unique_ptr<Connection> connection_;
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
    // A write transaction that takes the write lock of `table`'s file
    // alone. A commit that changed one file is a plain commit of that file,
    // without the super-journal (and its file creations and syncs) that a
    // commit over both files needs.
    Transaction(Database &db, const QString &owner, const TableDef &table);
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
