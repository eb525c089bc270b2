#include "operations/Session.h"

#include "store/Schema.h"

namespace ops {

Session::Session()
    : table1(db, store::satelliteTableDef(), QStringLiteral("Table1"), QStringLiteral("SatName_i")),
      table2(db, store::channelTableDef(), QStringLiteral("Table2"), QStringLiteral("ChName_i"))
{
}

} // namespace ops
