#pragma once
// A failure of the working tables: of the database engine or of the store's
// own rules (a closed table, an unknown field, a folder in use).

#include "store/Failure.h"

namespace store {

class Error : public Failure {
public:
    explicit Error(const QString &message, int sqliteCode = 0) : Failure(message), sqliteCode_(sqliteCode) {}
    // SQLite's primary result code where the failure came from the
    // database engine, 0 otherwise.
    int sqliteCode() const { return sqliteCode_; }

private:
    int sqliteCode_ = 0;
};

} // namespace store
