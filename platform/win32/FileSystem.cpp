#include "platform/FileSystem.h"

#include "platform/System.h"
#include "platform/win32/Win32.h"

#include <cerrno>

namespace platform {

using namespace win32;

namespace {

bool isLinkTag(DWORD tag)
{
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// A name opened with FILE_FLAG_OPEN_REPARSE_POINT that is a symbolic link
// or a junction.
bool isLink(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)
           && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(tag.ReparseTag);
}

Kind kindOfDiskFile(DWORD attributes)
{
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::Regular;
}

// What an open handle is, its allocation taken from the handle.
int describe(HANDLE handle, bool linksAsLinks, FileInfo &info)
{
    info = FileInfo();
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        info.kind = type == FILE_TYPE_PIPE ? Kind::Pipe : type == FILE_TYPE_CHAR ? Kind::Device : Kind::Other;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION by{};
    if (!::GetFileInformationByHandle(handle, &by))
        return failed();
    info.kind = linksAsLinks && isLink(handle) ? Kind::Link : kindOfDiskFile(by.dwFileAttributes);
    info.volume = by.dwVolumeSerialNumber;
    info.fileId = std::uint64_t(by.nFileIndexHigh) << 32 | by.nFileIndexLow;
    info.size = std::int64_t(std::uint64_t(by.nFileSizeHigh) << 32 | by.nFileSizeLow);
    info.links = by.nNumberOfLinks;
    // Who else may write is in the file's ACL, which is not read here: the
    // bits say "the owner's" and read-only alone.
    info.permissions = info.kind == Kind::Folder                         ? 0755u
                       : (by.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u
                                                                         : 0644u;
    FILE_STANDARD_INFO standard{};
    info.allocated = ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)
                         ? std::int64_t(standard.AllocationSize.QuadPart)
                         : info.size;
    return 0;
}

int infoOfPath(const std::string &path, bool followLinks, FileInfo &info)
{
    const HANDLE handle = openForInfo(path, followLinks);
    if (handle == INVALID_HANDLE_VALUE)
        return failed();
    // errno, once set, outlives the handle.
    const int result = describe(handle, !followLinks, info);
    ::CloseHandle(handle);
    if (result != 0)
        return -1;
    // What a compressed or sparse file really takes, by its name.
    if (info.kind == Kind::Regular) {
        DWORD high = 0;
        const DWORD low = ::GetCompressedFileSizeW(wide(path).c_str(), &high);
        if (low != INVALID_FILE_SIZE || ::GetLastError() == NO_ERROR)
            info.allocated = std::int64_t(std::uint64_t(high) << 32 | low);
    }
    return 0;
}

DWORD chunk(std::size_t size)
{
    return size > 0x40000000u ? DWORD(0x40000000u) : DWORD(size);
}

} // namespace

Handle FileSystem::openForReading(const std::string &path, bool followLinks, bool)
{
    // Opening a file never waits on Windows; a link is refused as
    // O_NOFOLLOW refuses one.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        ::CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(), kNoHandle;
    if (!followLinks && isLink(handle)) {
        ::CloseHandle(handle);
        return failedWith(ELOOP), kNoHandle;
    }
    return fromHandle(handle);
}

Handle FileSystem::openFolder(const std::string &path)
{
    const HANDLE handle = ::CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(), kNoHandle;
    BY_HANDLE_FILE_INFORMATION by{};
    if (!::GetFileInformationByHandle(handle, &by) || !(by.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(handle);
        return failedWith(ENOTDIR), kNoHandle;
    }
    return fromHandle(handle);
}

Handle FileSystem::createUnnamed(const std::string &)
{
    // A file with no name cannot be given one later on Windows.
    return failedWith(EOPNOTSUPP), kNoHandle;
}

Handle FileSystem::createNew(const std::string &path, std::uint32_t)
{
    // Read-only is set afterwards (setPermissions): the new file is written first.
    const HANDLE handle = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? (failed(), kNoHandle) : fromHandle(handle);
}

int FileSystem::close(Handle handle)
{
    return ::CloseHandle(toHandle(handle)) ? 0 : failed();
}

int FileSystem::infoOf(const std::string &path, FileInfo &info)
{
    return infoOfPath(path, true, info);
}

int FileSystem::linkInfoOf(const std::string &path, FileInfo &info)
{
    return infoOfPath(path, false, info);
}

int FileSystem::infoOfOpen(Handle handle, FileInfo &info)
{
    return describe(toHandle(handle), false, info);
}

int FileSystem::setBlocking(Handle)
{
    return 0;
}

std::int64_t FileSystem::read(Handle handle, void *buffer, std::size_t size)
{
    DWORD done = 0;
    if (::ReadFile(toHandle(handle), buffer, chunk(size), &done, nullptr))
        return std::int64_t(done);
    // The writer of a pipe has gone: its end.
    if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    return failed();
}

std::int64_t FileSystem::write(Handle handle, const void *buffer, std::size_t size)
{
    DWORD done = 0;
    if (!::WriteFile(toHandle(handle), buffer, chunk(size), &done, nullptr))
        return failed();
    return std::int64_t(done);
}

std::int64_t FileSystem::readAt(Handle handle, void *buffer, std::size_t size, std::int64_t offset)
{
    // The position moves on Windows; every caller reads by offset alone.
    OVERLAPPED at{};
    at.Offset = DWORD(std::uint64_t(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    DWORD done = 0;
    if (::ReadFile(toHandle(handle), buffer, chunk(size), &done, &at))
        return std::int64_t(done);
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : failed();
}

int FileSystem::sync(Handle handle)
{
    return ::FlushFileBuffers(toHandle(handle)) ? 0 : failed();
}

int FileSystem::syncFolder(Handle)
{
    // A folder cannot be flushed on Windows; renames are written through
    // (MOVEFILE_WRITE_THROUGH) instead.
    return 0;
}

int FileSystem::setPermissions(Handle handle, std::uint32_t permissions)
{
    // Of the permission bits Windows keeps one: read-only for everyone.
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(toHandle(handle), FileBasicInfo, &basic, sizeof basic))
        return failed();
    const DWORD before = basic.FileAttributes;
    if (permissions & 0200)
        basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    else
        basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (basic.FileAttributes == before)
        return 0;
    return ::SetFileInformationByHandle(toHandle(handle), FileBasicInfo, &basic, sizeof basic) ? 0 : failed();
}

int FileSystem::setOwner(Handle, std::uint32_t, std::uint32_t)
{
    // Files have no user and group ids on Windows; a new file gets the
    // folder's inherited permissions.
    return 0;
}

int FileSystem::link(const std::string &from, const std::string &to)
{
    return ::CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr) ? 0 : failed();
}

int FileSystem::nameUnnamed(Handle, const std::string &)
{
    return failedWith(EOPNOTSUPP);
}

int FileSystem::replace(const std::string &from, const std::string &to)
{
    return ::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : failed();
}

int FileSystem::renameNoReplace(const std::string &from, const std::string &to)
{
    return ::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : failed();
}

int FileSystem::remove(const std::string &path)
{
    return ::DeleteFileW(wide(path).c_str()) ? 0 : failed();
}

int FileSystem::makeFolder(const std::string &path)
{
    return ::CreateDirectoryW(wide(path).c_str(), nullptr) ? 0 : failed();
}

int FileSystem::removeFolder(const std::string &path)
{
    return ::RemoveDirectoryW(wide(path).c_str()) ? 0 : failed();
}

int FileSystem::freeSpace(const std::string &path, std::int64_t &bytes)
{
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(wide(path).c_str(), &available, &total, &free))
        return failed();
    bytes = std::int64_t(available.QuadPart);
    return 0;
}

std::size_t FileSystem::longestName(Handle folder)
{
    // In UTF-16 units, which is at most the bytes of the same name in UTF-8.
    DWORD longest = 0;
    if (folder != kNoHandle
        && ::GetVolumeInformationByHandleW(toHandle(folder), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0)
        && longest > 0)
        return std::size_t(longest);
    return 255;
}

int FileSystem::resolve(const std::string &path, std::string &resolved)
{
    const HANDLE handle = openForInfo(path, true);
    if (handle == INVALID_HANDLE_VALUE)
        return failed();
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    if (n >= name.size()) {
        name.resize(n);
        n = ::GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (n == 0 || n >= name.size())
        return failedWith(n == 0 ? errnoFromSystem(int(error)) : ENAMETOOLONG);
    name.resize(n);
    // "\\?\C:\..." for a drive, "\\?\UNC\server\..." for a share.
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    resolved = utf8(name);
    return 0;
}

int FileSystem::writeAccess(const std::string &path, bool folder)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failed(), errno;
    // The read-only attribute of a folder says nothing about its files.
    return !folder && (attributes & FILE_ATTRIBUTE_READONLY) ? EACCES : 0;
}

} // namespace platform
