/*
 * Converts names between UTF-8 and UTF-16, reports failures through errno, and opens paths for
 * their attributes. Its callers test the system call's result and then return failed(), which
 * reads the thread's last error.
 */
#include "platform/win32/Win32.h"

#include "platform/System.h"

#include <cerrno>

namespace platform::win32 {

std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return std::wstring();
    // The first call measures and the second fills. The length is passed explicitly, so no
    // terminator is counted.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring result(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), result.data(), n);
    return result;
}

std::string utf8(const std::wstring &name, bool forwardSlashes)
{
    if (name.empty())
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, name.data(), int(name.size()), nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, name.data(), int(name.size()), result.data(), n, nullptr, nullptr);
    // C:\a\b becomes C:/a/b.
    if (forwardSlashes)
        for (char &c : result)
            if (c == '\\')
                c = '/';
    return result;
}

int failed()
{
    // Must come before any other system call, which could replace the last error.
    errno = errnoFromSystem(int(::GetLastError()));
    return -1;
}

int failedWith(int code)
{
    errno = code;
    return -1;
}

HANDLE openForInfo(const std::string &path, bool followLinks)
{
    // Backup semantics open folders too; the reparse-point flag opens a
    // link or junction itself rather than what it leads to.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Returns INVALID_HANDLE_VALUE on failure; the caller closes the handle.
    return ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

} // namespace platform::win32
