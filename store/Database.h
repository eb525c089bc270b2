#pragma once
// The working tables' database as the sessions hold it: the one SQLite
// connection behind both tables (see Connection), the folder lock, and the
// statements prepared on it. The tables are looked up in the process's
// current directory when first used, not when the window is made, so the
// connection, which opens its handle in its constructor and closes it in
// its destructor, is made on first use, and made afresh when an Import
// checks the files.

#include "store/Connection.h"
#include "store/Error.h"
#include "store/FolderLock.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

namespace store {

class Database {
public:
    // How long a statement waits for a table file locked by another process.
    static constexpr int kBusyTimeoutMs = Connection::kBusyTimeoutMs;

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens both table files in the process's current directory on first
    // use, creating a missing file or table; later calls do nothing. `owner`
    // names the table component in error messages. The working folder is
    // locked for this process first (see FolderLock). A table file that is
    // damaged or not one of this program's is refused with a message that
    // names it and tells how to repair it: open a channel list again.
    void ensureOpen(const QString &owner);
    // Opens both files for an Import, which replaces the content of both
    // tables: a file that is damaged (not a database, failing SQLite's
    // quick_check, rows the table's unique index refuses) or not one of this
    // program's is set aside under a new name and made afresh. Returns a
    // message for the user about each file set aside. The full check reads
    // every page, so it runs once per connection, and again (on files
    // opened afresh) after the engine has found a file damaged.
    QStringList openForReplace(const QString &owner);
    bool isOpen() const { return connection_ != nullptr; }
    // Counts the connections opened: what a connection holds of its own
    // (temporary tables and triggers) is gone when the number changes.
    std::uint64_t connectionNumber() const { return connections_; }
    // The process's current folder, where the tables are looked up. Throws
    // store::Error naming the folder when it is gone (deleted while the
    // program runs): there is nowhere to keep the tables then.
    static QString workingFolder();
    QString filePath(const QString &fileName) const { return dir_ + QLatin1Char('/') + fileName; }

    // Tells which table file the table component `owner` works on, so that
    // its error messages name that file.
    void setFileOf(const QString &owner, const QString &fileName) { fileOf_.insert(owner, fileName); }

    // A prepared statement, kept for reuse for the connection's lifetime.
    Statement &statement(const QString &sql, const QString &owner);
    // Runs `sql`; an error names the owner's file, or both files when
    // `bothFiles` (a transaction's begin and end concern both).
    void exec(const QString &sql, const QString &owner, bool bothFiles = false);
    bool inTransaction() const;
    std::int64_t lastInsertId() const;

    // Removes super-journals left behind by a process killed during a
    // two-file commit, once no rollback journal names them; at open and
    // after each commit (a journal that still named one may just have gone).
    void removeLeftoverSuperJournals();

    // Only rollback journals commit both files as one (a write-ahead log
    // commits its file on its own): a file that keeps a log switches to a
    // rollback journal before a write over both files, and back after it.
    // The switch back is as good as it gets: should it fail, the file keeps
    // its rollback journal, which is as safe, and the next open tries again.
    void useRollbackJournals(const QString &owner);
    // Throws unless every such file keeps its rollback journal now: inside
    // the transaction, once its write locks are held.
    void checkRollbackJournals(const QString &owner);
    void useWriteAheadLogs() noexcept;

    // Undoes the open transaction; tables then drop what they cached.
    void rollback() noexcept;
    // Calls `listener` after each rollback until the number returned is
    // given to removeRollbackListener() (by whoever goes away first).
    std::uint64_t onRollback(std::function<void()> listener);
    void removeRollbackListener(std::uint64_t id) noexcept;

    // What a numbering UPDATE works from (see Connection). The connection
    // must be open.
    NewNumbers &newNumbers() { return connection_->newNumbers(); }

private:
    void close();
    void notifyRollback();
    // Throws store::Error naming `folder` when every user may write to it.
    static void refuseSharedFolder(const QString &folder);
    // Runs "PRAGMA journal_mode<pragma>" on each file that keeps a log and
    // throws unless the answer is a rollback journal (DELETE).
    void setJournalModes(const QString &owner, const QString &pragma);
    // Opens both files; a file found damaged closes the connection again and
    // is returned. Other failures throw.
    std::optional<DamagedFile> openFiles(const QString &owner, bool deepCheck);
    QString ownerOf(const QString &fileName, const QString &fallback) const;
    QString describe(const QString &owner, bool bothFiles) const;
    sqlite3 *handle() const { return connection_ ? connection_->handle() : nullptr; }

    std::unique_ptr<Connection> connection_; // declared before the statements, which go first
    QString dir_;
    FolderLock lock_;
    bool deepChecked_ = false;       // the open files passed quick_check
    bool damageSeen_ = false;        // a statement met a damaged file since
    QHash<QString, QString> fileOf_; // table component -> its file
    QHash<QString, std::shared_ptr<Statement>> statements_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> rollbackListeners_;
    std::uint64_t nextListener_ = 0;
    std::uint64_t connections_ = 0;
};

// One transaction over both tables, begun by the constructor. Without
// commit(), the destructor rolls back. A read transaction holds the tables
// steady for a long walk and spares SQLite taking its file locks again for
// every statement. The constructors begin a transaction of their own and
// refuse to run inside another; a step that may run inside a caller's
// transaction says so with joinOrBegin().
class Transaction {
public:
    enum Mode { Write, Read };
    Transaction(Database &db, const QString &owner, Mode mode = Write);
    // A write transaction that takes the write lock of `table`'s file
    // alone. A commit that changed one file is a plain commit of that file,
    // without the super-journal (and its file creations and syncs) that a
    // commit over both files needs.
    Transaction(Database &db, const QString &owner, const TableDef &table);
    // Joins the transaction open on `db` when there is one: commit() and
    // the destructor then do nothing, and what is written meanwhile is
    // committed or rolled back with that transaction. Otherwise begins one
    // as Transaction(db, owner, table) does.
    static Transaction joinOrBegin(Database &db, const QString &owner, const TableDef &table);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    // Whether this joined a transaction already open rather than beginning
    // its own.
    bool joined() const { return !outer_; }

private:
    struct Joined {};
    Transaction(Database &db, const QString &owner, Joined) : db_(db), owner_(owner), mode_(Write) {}
    // Refuses a transaction inside another.
    void refuseNesting() const;

    Database &db_;
    QString owner_;
    Mode mode_;
    bool bothFiles_ = true;
    bool outer_ = false;
    bool done_ = false;
};

} // namespace store
