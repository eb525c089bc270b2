#pragma once
// The SQLite connection on both table files of one folder, owned for its
// lifetime: the constructor opens it (CHBASE.DB as the main database,
// SATNAME.db attached, so that one transaction can change both files
// atomically through SQLite's multi-file commit, which needs a rollback
// journal rather than WAL) and creates a missing file or table; the
// destructor closes it. A connection that cannot be opened throws and
// leaves nothing open.

#include "store/Statement.h"

#include <QHash>
#include <QString>

#include <memory>

struct sqlite3;

namespace store {

struct TableDef;

class Connection {
public:
    // How long a statement waits for a table file locked by another process.
    static constexpr int kBusyTimeoutMs = 2000;

    // `owner` names the table component in error messages.
    Connection(const QString &folder, const QString &owner);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return db_; }
    const QString &folder() const { return folder_; }
    QString filePath(const QString &fileName) const { return folder_ + QLatin1Char('/') + fileName; }

    // A prepared statement, kept for reuse for the connection's lifetime.
    Statement &statement(const QString &sql, const QString &owner);

private:
    [[noreturn]] void fail(const QString &owner, const QString &fileName);
    void moveBlobsApart(const TableDef &def, const QString &owner);
    void release() noexcept;

    QString folder_;
    sqlite3 *db_ = nullptr;
    QHash<QString, std::shared_ptr<Statement>> statements_;
};

} // namespace store
