#pragma once
// The files SQLite keeps beside a table file (its rollback journal, the
// super-journal a two-file commit names in it, the write-ahead log and the
// log's index): which of them may be let near the engine, and which
// super-journals were left behind. The engine opens, maps, writes and
// deletes these files by name on its own, so each is looked at before the
// table is opened.

#include <QString>
#include <QStringList>

namespace store {

// Why the table file at `path`, or a file SQLite keeps beside it, cannot be
// one of this program's, told without opening the table: a link, anything
// but a regular file, a file with a second name (a hard link: what the
// engine writes would change it elsewhere too), another user's file, one
// this user may not write; a journal whose rollback would delete a file
// other than this program's own super-journal (or one of those above); a
// database in WAL mode where this program keeps none (`walAllowed` false),
// or with its text in UTF-16. Empty when it may be opened (or is not there).
QString whyNotOurKindOfFile(const QString &path, bool walAllowed);

// Super-journals of `mainFile` ("<mainFile>-mj" and nine hex digits) that no
// rollback journal in the folder names. SQLite deletes a super-journal
// itself once the journals naming it are gone, except when a process dies
// after creating it and before writing its name into them: then no one
// ever reads it again. Call only while holding write locks on every file
// that shares the super-journal, after their hot journals were rolled back.
QStringList leftoverSuperJournals(const QString &folder, const QString &mainFile);

} // namespace store
