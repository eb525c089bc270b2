#pragma once
// What the parts of one table (its row list, its row access, a bulk load)
// share: the connection, the table's definition and SQL text, and the name
// its failures are told under.

#include "store/Database.h"
#include "store/Schema.h"
#include "store/SqlText.h"

#include <QString>

namespace store {

struct TableContext {
    Database &db;
    const TableDef &def;
    const SqlText &sql;
    QString owner;

    // The connection's prepared statement for `text`, its failures told
    // under the table's name.
    Statement &statement(const QString &text) const { return db.statement(text, owner); }
};

} // namespace store
