#pragma once
// The SQLite connection on both table files of one folder, owned for its
// lifetime: the constructor opens it (CHBASE.DB as the main database,
// SATNAME.db attached, so that one transaction can change both files
// atomically through SQLite's multi-file commit, which needs a rollback
// journal rather than WAL), checks that each file is one of this program's
// and creates a missing file or table; the destructor closes it. A
// connection that cannot be opened throws and leaves nothing open.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

namespace store {

struct TableDef;

// What the SQL functions of a numbering UPDATE work from (see
// SqlText::setNewNumbers): new_number(rowid) gives a row's number,
// number_changed(rowid, ID, stored) whether it differs from the stored one.
struct NewNumbers {
    // One row number_changed() let through: its rowid, ID, number before
    // and new number.
    struct Change {
        std::int64_t rowid = 0, id = 0;
        std::optional<double> before;
        double number = 0;
    };
    // (rowid, number) pairs sorted by rowid.
    std::vector<std::pair<std::int64_t, double>> numbers;
    // Where number_changed() lists the rows it lets through, when set (rows
    // whose ID is not a whole number are left out); log_changes(), which the
    // triggers that log the rows changed for undo ask (see
    // ChangeLog), is false meanwhile.
    std::vector<Change> *changes = nullptr;
};

class Connection {
public:
    // How long a statement waits for a table file locked by another process.
    static constexpr int kBusyTimeoutMs = 2000;

    // `ownerOf` names the table component that works on a file, for
    // messages; `deepCheck` runs SQLite's quick_check over both files.
    // Throws store::DamagedFile for a file that is damaged or not one of
    // this program's, store::Error for any other failure.
    Connection(const QString &folder, const QString &owner, bool deepCheck,
               const std::function<QString(const QString &fileName, const QString &fallback)> &ownerOf);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return db_.get(); }
    // Set just before a numbering UPDATE runs, cleared after it.
    NewNumbers &newNumbers() { return newNumbers_; }
    QString filePath(const QString &fileName) const { return folder_ + QLatin1Char('/') + fileName; }

private:
    // The steps of opening, in their order.
    void refuseFilesNotOurs();
    void openChannelFile();
    void distrustWhatFilesHold();
    void addFunctions();
    void checkSchema(const TableDef &def);
    void attachSatelliteFile();
    void prepareTables(const TableDef &def);
    void quickCheck(const TableDef &def);

    // Runs the statements `sql` on `def`'s file.
    void exec(const QString &sql, const TableDef &def);
    // Runs `step`, whose statements concern `def`'s file; a failure goes
    // to fail().
    template <class Step> auto onFile(const TableDef &def, Step step);
    // The one way out of a failed step: throws DamagedFile when the file
    // itself is bad, Error otherwise, naming the file either way. Only the
    // constructor's steps fail so: the handle closes as the constructor is
    // left, before the caller sees the failure.
    [[noreturn]] void fail(int rc, const QString &text, const TableDef &def);
    [[noreturn]] void failDamaged(const TableDef &def, const QString &reason);
    // Closes the handle once nothing uses it (sqlite3_close_v2).
    struct Close {
        void operator()(sqlite3 *db) const noexcept;
    };

    QString folder_;
    QString owner_;
    std::function<QString(const QString &, const QString &)> ownerOf_;
    std::unique_ptr<sqlite3, Close> db_;
    bool logFound_ = false; // a log was beside the channel table's file at open
    NewNumbers newNumbers_;
};

} // namespace store
