// One table of reasons for the program's own file calls and for the
// engine's failures on the working tables: the same cause reads the same
// either way, and the engine's report of the system's error is used only
// where the engine records it for the failure at hand.

#include "store/Reasons.h"
#include "platform/System.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The code the engine reports for a system's error meaning `code` (an
// errno value): the errno itself on POSIX, the Windows error on Windows.
int engineSaw(int code)
{
#ifdef _WIN32
    const std::pair<int, DWORD> kWindowsCode[] = {
        {ENOSPC, ERROR_DISK_FULL},        {platform::kQuotaExceeded, 1295 /* ERROR_DISK_QUOTA_EXCEEDED */},
        {EACCES, ERROR_ACCESS_DENIED},    {ENOENT, ERROR_FILE_NOT_FOUND},
        {EINTR, ERROR_OPERATION_ABORTED}, {EIO, ERROR_IO_DEVICE},
    };
    for (const auto &[errnoCode, windowsCode] : kWindowsCode)
        if (errnoCode == code)
            return int(windowsCode);
    ADD_FAILURE() << "no Windows code for errno " << code;
#endif
    return code;
}

TEST(Reasons, FromErrnoAndFromTheEngine)
{
    const QString noSpace = QStringLiteral("на диске нет места");
    const QString quota = QStringLiteral("превышена дисковая квота");
    const QString noAccess = QStringLiteral("нет прав доступа");
    const QString diskError = QStringLiteral("ошибка чтения или записи диска");
    const QString busy = QStringLiteral("файл занят другой программой");
    struct Case {
        const char *what;
        QString reason;
        QString expected;
    };
    const Case cases[] = {
        {"ENOSPC", store::reasonForErrno(ENOSPC), noSpace},
        {"EDQUOT", store::reasonForErrno(platform::kQuotaExceeded), quota},
        {"EACCES", store::reasonForErrno(EACCES), noAccess},
        {"EPERM", store::reasonForErrno(EPERM), noAccess},
        {"EROFS", store::reasonForErrno(EROFS), QStringLiteral("файловая система доступна только для чтения")},
        {"EIO", store::reasonForErrno(EIO), diskError},
        {"EBUSY", store::reasonForErrno(EBUSY), busy},
        {"an errno without a text", store::reasonForErrno(4242), QStringLiteral("системная ошибка 4242")},
        // The engine's codes land on the same texts.
        {"SQLITE_FULL", store::reasonForEngine(SQLITE_FULL, 0), noSpace},
        {"SQLITE_IOERR", store::reasonForEngine(SQLITE_IOERR, 0), diskError},
        {"SQLITE_IOERR_FSYNC", store::reasonForEngine(SQLITE_IOERR_FSYNC, 0), diskError},
        {"SQLITE_BUSY", store::reasonForEngine(SQLITE_BUSY, 0), busy},
        {"SQLITE_LOCKED", store::reasonForEngine(SQLITE_LOCKED, 0), busy},
        // Where the engine saw the system's error, that one is the reason.
        {"SQLITE_IOERR_WRITE with EDQUOT",
         store::reasonForEngine(SQLITE_IOERR_WRITE, engineSaw(platform::kQuotaExceeded)), quota},
        {"SQLITE_IOERR_WRITE with ENOSPC", store::reasonForEngine(SQLITE_IOERR_WRITE, engineSaw(ENOSPC)), noSpace},
        {"SQLITE_CANTOPEN with EACCES", store::reasonForEngine(SQLITE_CANTOPEN, engineSaw(EACCES)), noAccess},
        // A file it cannot create the engine retries read-only, and is left
        // with ENOENT, whatever kept it from creating the file.
        {"SQLITE_CANTOPEN with ENOENT", store::reasonForEngine(SQLITE_CANTOPEN, engineSaw(ENOENT)),
         QStringLiteral("файл не удаётся открыть или создать")},
        {"SQLITE_CANTOPEN alone", store::reasonForEngine(SQLITE_CANTOPEN, 0),
         QStringLiteral("файл не удаётся открыть или создать")},
        // An error repeated from memory comes with whatever call failed
        // last, which is no reason for a failed write; nor does the error
        // the engine keeps for other codes belong to this failure.
        {"SQLITE_IOERR_WRITE after a missing journal", store::reasonForEngine(SQLITE_IOERR_WRITE, engineSaw(ENOENT)),
         diskError},
        {"SQLITE_IOERR_FSYNC after an interrupted call", store::reasonForEngine(SQLITE_IOERR_FSYNC, engineSaw(EINTR)),
         diskError},
        {"SQLITE_FULL after an earlier EIO", store::reasonForEngine(SQLITE_FULL, engineSaw(EIO)), noSpace},
        {"SQLITE_BUSY after an earlier EACCES", store::reasonForEngine(SQLITE_BUSY, engineSaw(EACCES)), busy},
        {"SQLITE_READONLY after an earlier ENOENT", store::reasonForEngine(SQLITE_READONLY, engineSaw(ENOENT)),
         QStringLiteral("нет права записи в файл или папку")},
        // Failures that are not the files': the engine's own text tells.
        {"SQLITE_CONSTRAINT", store::reasonForEngine(SQLITE_CONSTRAINT, engineSaw(EIO)), QString()},
        {"SQLITE_CORRUPT", store::reasonForEngine(SQLITE_CORRUPT, 0), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.reason, c.expected) << c.what;
}

} // namespace
