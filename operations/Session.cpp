/*
 * Builds both tables on the session's database, which is declared before them and so constructed
 * first.
 */
#include "operations/Session.h"

#include "store/Fields.h"
#include "store/Schema.h"

namespace ops {

Session::Session()
    : table1(db, store::satelliteTableDef(), QStringLiteral("Table1"), store::index::SatName),
      table2(db, store::channelTableDef(), QStringLiteral("Table2"), store::index::ChName)
{
}

} // namespace ops
