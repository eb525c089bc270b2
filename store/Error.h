#pragma once
// A failure of the working tables: of the database engine or of the store's
// own rules (a closed table, an unknown field, a folder in use), and a table
// file that is damaged or not this program's.

#include "store/Failure.h"

namespace store {

class Error : public Failure {
public:
    // `sqliteCode` is the engine's result code, extended (such as
    // SQLITE_CONSTRAINT_UNIQUE) where the engine told one.
    explicit Error(const QString &message, int sqliteCode = 0, const QString &engineText = QString())
        : Failure(message), sqliteCode_(sqliteCode), engineText_(engineText)
    {
    }
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_FULL, ...) where the
    // failure came from the database engine, 0 otherwise: what to branch on.
    int sqliteCode() const { return sqliteCode_ & 0xFF; }
    // The engine's full result code, with the extended part that tells the
    // failure apart within its primary code (SQLITE_IOERR_WRITE,
    // SQLITE_CONSTRAINT_UNIQUE, ...); 0 when it did not come from the engine.
    int extendedCode() const { return sqliteCode_; }
    // The engine's own words for the failure, without the table, the file
    // or the reason in the user's words; empty when it did not come from
    // the engine.
    const QString &engineText() const { return engineText_; }

private:
    int sqliteCode_ = 0;
    QString engineText_;
};

// A table file that is damaged (not a database, failing the check, rows
// the table's unique index refuses) or not one of this program's. An
// Import sets such a file aside and makes it afresh; anything else shows
// the message, which says how to repair it.
class DamagedFile : public Error {
public:
    DamagedFile(const QString &message, const QString &fileName, const QString &reason)
        : Error(message, kCorrupt), fileName_(fileName), reason_(reason)
    {
    }
    const QString &fileName() const { return fileName_; }
    // Why, in a few words for the notice that tells the file was set aside.
    const QString &reason() const { return reason_; }

private:
    static constexpr int kCorrupt = 11; // SQLITE_CORRUPT
    QString fileName_, reason_;
};

} // namespace store
