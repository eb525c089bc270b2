#pragma once
// Why a file could not be used, in the window's language: one table for
// the failures of the program's own file calls and for those the database
// engine meets on the working tables, so that the same cause reads the same
// wherever it shows.

#include <QString>

namespace store {

// The reason for errno value `code`, e.g. "на диске нет места" for ENOSPC.
QString reasonForErrno(int code);

// The reason for a failure of the engine with result code `rc`, or empty
// when the code does not come from the files (a program error, a damaged
// file: the engine's own text says it then). `systemError` is the error
// the engine saw from the system (sqlite3_system_errno: errno on POSIX, the
// system's own code on Windows), 0 when none.
QString reasonForEngine(int rc, int systemError);

} // namespace store
