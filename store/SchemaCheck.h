#pragma once
// Whether a table file holds nothing but what this program writes there:
// its tables with their columns, indexes and triggers (as this very engine
// words them), and the statistics tables the stock shell's ANALYZE adds.
// Anything else (a view, a trigger, an index or a table of another's, a
// column constraint) is not this program's file, however its tables are
// named, and none of it may ever run.

#include <QString>

struct sqlite3;

namespace store {

struct TableDef;

// Why the file attached as `def.schema` on `db` is not this program's;
// empty when it holds only what this program writes there (or nothing
// yet). Reading the schema runs nothing the file holds. A failure to read
// it throws store::Error for `owner`, with `where` after the engine's text.
QString foreignSchema(sqlite3 *db, const TableDef &def, const QString &owner, const QString &where);

} // namespace store
