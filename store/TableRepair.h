#pragma once
// Care of the working folder's files around the tables: a damaged table
// file is set aside under a new name rather than deleted, and super-journals
// that SQLite left behind after a process was killed during a two-file
// commit are removed once nothing refers to them.

#include <QString>

namespace store {

// Renames `folder`/`fileName` (and its rollback journal, if any, so that
// the two stay a pair) to "<fileName>.damaged-YYYYMMDD-HHMMSS", with "-2",
// "-3", ... added when that name is taken; an existing file is never
// replaced. Returns the new name; throws store::Error when the rename fails.
QString setAside(const QString &folder, const QString &fileName, const QString &owner);

// Super-journals of `mainFile` ("<mainFile>-mj" and nine hex digits) that no
// rollback journal in the folder names. SQLite deletes a super-journal
// itself once the journals naming it are gone, except when a process dies
// after creating it and before writing its name into them: then no one
// ever reads it again. Call only while holding write locks on every file
// that shares the super-journal, after their hot journals were rolled back.
QStringList leftoverSuperJournals(const QString &folder, const QString &mainFile);

} // namespace store
