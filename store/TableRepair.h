#pragma once
// A table file that is damaged or not this program's is set aside under a
// new name rather than deleted; the newest few such copies are kept.

#include <QString>

namespace store {

// Renames `folder`/`fileName` (and the files SQLite keeps beside it, so
// that they stay together) to "<fileName>.damaged-YYYYMMDD-HHMMSS", with
// "-2", "-3", ... added after the copies of that second; an existing file is
// never replaced. Then removes all but the newest three such copies.
// Returns the new name; throws store::Error when the rename fails.
QString setAside(const QString &folder, const QString &fileName, const QString &owner);

} // namespace store
