#pragma once
// The SQLite connection on both table files of one folder, owned for its
// lifetime: the constructor opens it (CHBASE.DB as the main database,
// SATNAME.db attached, so that one transaction can change both files
// atomically through SQLite's multi-file commit, which needs a rollback
// journal rather than WAL), checks that each file is one of this program's
// and creates a missing file or table; the destructor closes it. A
// connection that cannot be opened throws and leaves nothing open.

#include <QString>

#include <functional>

struct sqlite3;

namespace store {

struct TableDef;

class Connection {
public:
    // How long a statement waits for a table file locked by another process.
    static constexpr int kBusyTimeoutMs = 2000;

    // Thrown by the constructor for a file that is damaged (not a database,
    // failing the check, rows the table's unique index refuses) or not one
    // of this program's. Other failures throw store::Error.
    struct Damaged {
        QString fileName;
        QString reason;
    };

    // `ownerOf` names the table component that works on a file, for
    // messages; `deepCheck` runs SQLite's quick_check over both files.
    Connection(const QString &folder, const QString &owner, bool deepCheck,
               const std::function<QString(const QString &fileName, const QString &fallback)> &ownerOf);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return db_; }
    QString filePath(const QString &fileName) const { return folder_ + QLatin1Char('/') + fileName; }

private:
    void close() noexcept;
    void moveBlobsApart(const TableDef &def, const std::function<bool(int, const QString &)> &check);

    QString folder_;
    sqlite3 *db_ = nullptr;
};

} // namespace store
