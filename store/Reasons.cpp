#include "store/Reasons.h"

#include <sqlite3.h>

#include <cerrno>

namespace store {

QString reasonForErrno(int code)
{
    switch (code) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case EFBIG:
        return QStringLiteral("файл слишком большой");
    case EIO:
        return QStringLiteral("ошибка чтения или записи диска");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок в пути");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят другой программой");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("устройство недоступно");
    case EINTR:
        return QStringLiteral("операция прервана");
    default:
        return QStringLiteral("системная ошибка %1").arg(code);
    }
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
    case EDQUOT:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
    case EFBIG:
    case ENXIO:
    case ENODEV:
        return true;
    default:
        return false;
    }
}

} // namespace

QString reasonForEngine(int rc, int systemErrno)
{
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
