#pragma once
// What the Windows implementation shares: names in UTF-16, handles, and the
// system's error codes turned into errno values.

#include "platform/FileSystem.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace platform::win32 {

// A UTF-8 name as the system takes it, and back (with '/' between the
// parts, as the rest of the program writes paths).
std::wstring wide(const std::string &utf8);
std::string utf8(const std::wstring &name, bool forwardSlashes = true);

inline HANDLE toHandle(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

inline Handle fromHandle(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(handle);
}

// Sets errno from the thread's last error and returns -1.
int failed();
// Sets errno to `code` and returns -1.
int failedWith(int code);

// Every file is opened so that others may read, write, rename and delete
// it meanwhile: a file open here can still be renamed into place.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` for its attributes only: a folder too, and a link itself
// where `followLinks` is false.
HANDLE openForInfo(const std::string &path, bool followLinks);

} // namespace platform::win32
