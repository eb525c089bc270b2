/*
 * Turns Windows error codes into errno values, locks folders, finds the user's data folder and
 * writes text to the standard streams. FolderLock::acquire() opens a lock file inside the folder,
 * refuses it if it is a link or a folder, locks its first byte and keeps the handle in handle_
 * until release() closes it. If the byte is already locked, findHolder() asks the Restart Manager
 * who has the file open. A GUI program started from a console needs attachParentConsole() before
 * writeStandard(), unless its streams were redirected.
 */
#include "platform/System.h"

#include "platform/win32/Win32.h"

#include <restartmanager.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <string_view>
#include <utility>

namespace platform {

using namespace win32;

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK names.
constexpr DWORD kDiskQuotaExceeded = 1295;

// errnoFromSystem() takes the first entry that matches, so a code belongs here once. Several
// system codes may share one errno value; a code left out is reported as EIO.
const std::pair<DWORD, int> kErrnoOf[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_USER_MAPPED_FILE, EBUSY},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {kDiskQuotaExceeded, kQuotaExceeded},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_NOT_SUPPORTED, EOPNOTSUPP},
    {ERROR_INVALID_FUNCTION, EOPNOTSUPP},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_NOT_READY, ENODEV},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_TOO_MANY_LINKS, EMLINK},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    {ERROR_OPERATION_ABORTED, EINTR},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_NEGATIVE_SEEK, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
};

// Whether two open handles are the same file.
bool sameFile(HANDLE a, HANDLE b)
{
    // A file index is unique only within its volume, so the serial number is compared too. If
    // either query fails, the files count as different.
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y)
           && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh
           && x.nFileIndexLow == y.nFileIndexLow;
}

// The full path of a process's program, or an empty string if the system will not tell.
std::wstring imageOf(HANDLE process)
{
    // 32,768 UTF-16 units is the longest path Windows handles, so one call is enough. The call
    // takes the capacity in size and returns the length there without the terminator, which the
    // resize then cuts to.
    std::wstring name(32768, L'\0');
    DWORD size = DWORD(name.size());
    if (!::QueryFullProcessImageNameW(process, 0, name.data(), &size))
        return std::wstring();
    name.resize(size);
    return name;
}

// Who has the lock file open, as the Restart Manager tells: the first
// other process, its program's name, and whether it runs this program.
void findHolder(const std::wstring &lockFile, LockHolder &holder)
{
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (::RmStartSession(&session, 0, key) != ERROR_SUCCESS)
        return;
    LPCWSTR names[] = {lockFile.c_str()};
    RM_PROCESS_INFO found[8] = {};
    // There is room for eight processes. With more, RmGetList returns ERROR_MORE_DATA instead of
    // success, and no holder is named.
    UINT needed = 0, count = 8;
    DWORD reasons = 0;
    if (::RmRegisterResources(session, 1, names, 0, nullptr, 0, nullptr) == ERROR_SUCCESS
        && ::RmGetList(session, &needed, &count, found, &reasons) == ERROR_SUCCESS) {
        for (UINT i = 0; i < count; ++i) {
            const DWORD pid = found[i].Process.dwProcessId;
            if (pid == ::GetCurrentProcessId())
                continue;
            holder.process = std::to_string(pid);
            // This is a display name and not a path, so its backslashes are left alone.
            holder.name = utf8(found[i].strAppName, false);
            const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
            // A process that cannot be opened keeps its number and name; only the comparison of
            // programs is skipped. Paths are compared without regard to case, as Windows file
            // names are.
            if (process) {
                const std::wstring theirs = imageOf(process);
                holder.thisProgram =
                    !theirs.empty() && _wcsicmp(theirs.c_str(), imageOf(::GetCurrentProcess()).c_str()) == 0;
                ::CloseHandle(process);
            }
            break;
        }
    }
    ::RmEndSession(session);
    // This process was skipped above, so a lock held through another handle of its own ends up
    // here with no process found. The holder is then taken to be this program.
    if (holder.process.empty())
        holder.thisProgram = true;
}

} // namespace

// Looks the code up in kErrnoOf: ERROR_SHARING_VIOLATION (32) gives EBUSY, 0 stays 0, and an
// unlisted code gives EIO, so that a failure never turns into success.
int errnoFromSystem(int systemCode)
{
    for (const auto &[error, code] : kErrnoOf)
        if (DWORD(systemCode) == error)
            return code;
    return systemCode == 0 ? 0 : EIO;
}

// Never waits. Calling it again while the lock is held returns Taken and leaves the first handle
// in place. `error` is set on every result but Taken, `holder` only on HeldByOther.
FolderLock::Result FolderLock::acquire(const std::string &folder, int &error, LockHolder &holder)
{
    if (handle_ != kNoHandle)
        return Result::Taken;
    // A folder cannot be locked on Windows: a file in it is. It is opened
    // as it is, never through a link or junction planted under its name,
    // and never written.
    const std::wstring lockFile = wide(folder + "/.velmora-numerate.lock");
    // Sharing everything lets a second program open the file as well, so that rivals meet at the
    // byte lock below, where a holder can be told from other errors.
    const HANDLE file = ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = errnoFromSystem(int(::GetLastError()));
        return Result::Failed;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)
        || (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        ::CloseHandle(file);
        error = ELOOP;
        return Result::Failed;
    }
    // Offset 0 and length 1: every rival must ask for the same byte to be shut out. The byte need
    // not exist, so the file can stay empty.
    OVERLAPPED first{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
        // Read before CloseHandle, which may change the last error.
        const DWORD code = ::GetLastError();
        ::CloseHandle(file);
        error = errnoFromSystem(int(code));
        // Only these two codes mean that somebody has the byte. Anything else, such as a file
        // system without locks, is Unsupported and names no holder.
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_SHARING_VIOLATION)
            return Result::Unsupported;
        findHolder(lockFile, holder);
        return Result::HeldByOther;
    }
    handle_ = fromHandle(file);
    return Result::Taken;
}

void FolderLock::release()
{
    if (handle_ == kNoHandle)
        return;
    // Closing the handle drops its lock.
    ::CloseHandle(toHandle(handle_));
    handle_ = kNoHandle;
}

// Compares the files themselves rather than the spelling of their paths, so that case, links and
// relative parts make no difference. If the current folder cannot be opened the answer is true; if
// only `path` cannot, it is false.
bool isWorkingFolder(const std::string &path)
{
    const HANDLE here = openForInfo(".", true);
    if (here == INVALID_HANDLE_VALUE)
        return true;
    const HANDLE named = openForInfo(path, true);
    // Both handles stay open until the comparison is done, as a file index may be reused once its
    // file is gone.
    const bool same = named != INVALID_HANDLE_VALUE && sameFile(here, named);
    if (named != INVALID_HANDLE_VALUE)
        ::CloseHandle(named);
    ::CloseHandle(here);
    return same;
}

std::string deletedWorkingFolder()
{
    // Windows keeps a process's current folder open: it cannot be deleted.
    return std::string();
}

// Returns the folder with '/' between its parts and does not create it; an empty string means that
// the system named none.
std::string userDataFolder(const std::string &program)
{
    PWSTR base = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &base)) && base)
        folder = utf8(base) + '/' + program;
    ::CoTaskMemFree(base);
    return folder;
}

bool haveSettingsFolder()
{
    // Settings go to the user's registry, which every user has.
    return true;
}

bool haveDisplay()
{
    return true;
}

unsigned ansiCodePage()
{
    return ::GetACP();
}

bool writeStandard(StandardStream stream, std::string_view text)
{
    const HANDLE out = ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, which is how a redirected stream is recognised.
    if (!::GetConsoleMode(out, &mode)) {
        // A file or a pipe: the UTF-8 bytes.
        while (!text.empty()) {
            DWORD written = 0;
            // One write may take only part of the text, so the loop goes on from what was written.
            // Pieces of at most 1 MiB also keep the length within a DWORD.
            if (!::WriteFile(out, text.data(), DWORD(std::min<std::size_t>(text.size(), 1 << 20)), &written, nullptr))
                return false;
            text.remove_prefix(written);
        }
        return true;
    }
    // A console is given UTF-16, which makes the output independent of its code page.
    const std::wstring wideText = wide(std::string(text));
    std::wstring_view rest = wideText;
    while (!rest.empty()) {
        DWORD written = 0;
        if (!::WriteConsoleW(out, rest.data(), DWORD(std::min<std::size_t>(rest.size(), 8192)), &written, nullptr)
            || written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}

void attachParentConsole()
{
    if (::GetConsoleWindow() != nullptr)
        return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // The standard handles a GUI program starts with are none: they become
    // the console's, unless they were redirected to a file or a pipe.
    const auto attach = [](DWORD which, LPCWSTR device, DWORD access) {
        // Each stream is judged alone: with only the output redirected to a file, that handle
        // stays and errors still go to the console.
        const HANDLE current = ::GetStdHandle(which);
        if (current != nullptr && current != INVALID_HANDLE_VALUE)
            return;
        const HANDLE console =
            ::CreateFileW(device, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE)
            ::SetStdHandle(which, console);
    };
    attach(STD_OUTPUT_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
    attach(STD_ERROR_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
    attach(STD_INPUT_HANDLE, L"CONIN$", GENERIC_READ | GENERIC_WRITE);
}

// The number as text, with no account looked up: 1000 gives "1000".
std::string userName(std::uint32_t owner)
{
    return std::to_string(owner);
}

} // namespace platform
