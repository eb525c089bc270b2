#include "store/Reasons.h"

#include "platform/System.h"

#include <sqlite3.h>

#include <cerrno>

namespace store {

QString reasonForErrno(int code)
{
    return QString::fromStdString(platform::errorText(code));
}

namespace {

// Whether errno value `code` can be why a read, a write, a sync or a lock
// failed. The engine reports a failure of a file it could not write to at
// once, but a later statement repeats it from memory, and the errno it
// records then belongs to whatever call failed last, such as a look for a
// journal that is not there.
bool isIoErrno(int code)
{
    switch (code) {
    case ENOSPC:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
    case EFBIG:
    case ENXIO:
    case ENODEV:
        return true;
    default:
        return code == platform::kQuotaExceeded;
    }
}

} // namespace

QString reasonForEngine(int rc, int systemError)
{
    const int systemErrno = platform::errnoFromSystem(systemError);
    // The engine records the system's error only for failed I/O and failed
    // opens; for any other code the recorded value belongs to an earlier
    // failure and says nothing about this one.
    switch (rc & 0xFF) {
    case SQLITE_IOERR:
        return reasonForErrno(isIoErrno(systemErrno) ? systemErrno : EIO);
    case SQLITE_CANTOPEN:
        // A file the engine could not create read-write it tries once more
        // read-only, which fails with ENOENT: that is no reason (the folder
        // is there, it may be read-only or not the user's).
        return systemErrno != 0 && systemErrno != ENOENT ? reasonForErrno(systemErrno)
                                                         : QStringLiteral("файл не удаётся открыть или создать");
    case SQLITE_FULL:
        return reasonForErrno(ENOSPC);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("нет права записи в файл или папку");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return reasonForErrno(EBUSY);
    default:
        return QString();
    }
}

} // namespace store
