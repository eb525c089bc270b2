/*
 * Carries out the calls of FileSystem with POSIX and Linux system calls, leaving the reason for a
 * failure in errno. Handles are file descriptors, cast back to int for each call. Opening goes
 * through openFile(), the three info calls through fill(), and read and write through retried(). A
 * file from createUnnamed() gets its name only when nameUnnamed() links it by way of
 * /proc/self/fd.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

int openFile(const std::string &path, int flags, mode_t mode = 0)
{
    // O_CLOEXEC keeps the descriptor out of programs this process starts; set in the open itself,
    // it leaves no moment in which another thread could start one with it.
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::Regular;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISLNK(mode))
        return Kind::Link;
    if (S_ISFIFO(mode))
        return Kind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Kind::Device;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    return Kind::Other;
}

int fill(int result, const struct stat &st, FileInfo &info)
{
    // After a failed stat `info` keeps what it held, and errno is still the call's own.
    if (result != 0)
        return result;
    info.kind = kindOf(st.st_mode);
    info.volume = std::uint64_t(st.st_dev);
    info.fileId = std::uint64_t(st.st_ino);
    info.size = std::int64_t(st.st_size);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 of them are
    // 4096 bytes.
    info.allocated = std::int64_t(st.st_blocks) * 512;
    info.links = std::uint64_t(st.st_nlink);
    info.owner = std::uint32_t(st.st_uid);
    info.group = std::uint32_t(st.st_gid);
    // The mask drops the file type, which st_mode holds too: 0100644 becomes 0644.
    info.permissions = std::uint32_t(st.st_mode) & kPermissionBits;
    info.mine = st.st_uid == ::geteuid();
    return 0;
}

template <class Call> std::int64_t retried(Call call)
{
    ssize_t n;
    // EINTR means a signal came before any byte was moved, so the call can simply be repeated. A
    // short count is returned as it is: the caller has to go on with the rest.
    do
        n = call();
    while (n < 0 && errno == EINTR);
    return std::int64_t(n);
}

} // namespace

Handle FileSystem::openForReading(const std::string &path, bool followLinks, bool wait)
{
    // O_NOFOLLOW looks at the last part of the path only; links among the folders before it are
    // still followed. O_NOCTTY keeps a terminal opened here from becoming the controlling one.
    return openFile(path, O_RDONLY | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW) | (wait ? 0 : O_NONBLOCK));
}

Handle FileSystem::openFolder(const std::string &path)
{
    return openFile(path, O_RDONLY | O_DIRECTORY);
}

Handle FileSystem::createUnnamed(const std::string &folder)
{
    // Such a file is named later through /proc/self/fd: without it the
    // file could not be kept.
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return kNoHandle;
    }
    // O_EXCL must not be added here: with O_TMPFILE it forbids giving the file a name later. The
    // umask still takes its bits from 0666.
    return openFile(folder, O_TMPFILE | O_WRONLY, 0666);
}

Handle FileSystem::createNew(const std::string &path, std::uint32_t permissions)
{
    // With O_CREAT, O_EXCL also refuses a name held by a link that leads nowhere, so nothing is
    // created through a link.
    return openFile(path, O_WRONLY | O_CREAT | O_EXCL, mode_t(permissions));
}

int FileSystem::close(Handle handle)
{
    return ::close(int(handle));
}

int FileSystem::infoOf(const std::string &path, FileInfo &info)
{
    struct stat st {};
    return fill(::stat(path.c_str(), &st), st, info);
}

int FileSystem::linkInfoOf(const std::string &path, FileInfo &info)
{
    struct stat st {};
    return fill(::lstat(path.c_str(), &st), st, info);
}

int FileSystem::infoOfOpen(Handle handle, FileInfo &info)
{
    struct stat st {};
    return fill(::fstat(int(handle), &st), st, info);
}

int FileSystem::setBlocking(Handle handle)
{
    const int flags = ::fcntl(int(handle), F_GETFL);
    if (flags < 0)
        return -1;
    // F_SETFL replaces the status flags as a whole, so the ones read above are handed back without
    // O_NONBLOCK.
    return ::fcntl(int(handle), F_SETFL, flags & ~O_NONBLOCK);
}

std::int64_t FileSystem::read(Handle handle, void *buffer, std::size_t size)
{
    return retried([&] { return ::read(int(handle), buffer, size); });
}

std::int64_t FileSystem::write(Handle handle, const void *buffer, std::size_t size)
{
    return retried([&] { return ::write(int(handle), buffer, size); });
}

std::int64_t FileSystem::readAt(Handle handle, void *buffer, std::size_t size, std::int64_t offset)
{
    return std::int64_t(::pread(int(handle), buffer, size, off_t(offset)));
}

int FileSystem::sync(Handle handle)
{
    return ::fsync(int(handle));
}

int FileSystem::syncFolder(Handle folder)
{
    return ::fsync(int(folder));
}

int FileSystem::setPermissions(Handle handle, std::uint32_t permissions)
{
    return ::fchmod(int(handle), mode_t(permissions));
}

int FileSystem::setOwner(Handle handle, std::uint32_t owner, std::uint32_t group)
{
    // An id of -1 tells fchown() to leave the owner alone.
    return ::fchown(int(handle), owner == kSameOwner ? uid_t(-1) : uid_t(owner), gid_t(group));
}

int FileSystem::link(const std::string &from, const std::string &to)
{
    // nameUnnamed() depends on AT_SYMLINK_FOLLOW: without it linkat() would try to link the entry
    // under /proc instead of the file it leads to.
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
}

int FileSystem::nameUnnamed(Handle handle, const std::string &to)
{
    // The open file's entry under /proc names it, also one made with
    // O_TMPFILE; following that "link" links the file itself.
    return link("/proc/self/fd/" + std::to_string(handle), to);
}

int FileSystem::replace(const std::string &from, const std::string &to)
{
    return ::rename(from.c_str(), to.c_str());
}

int FileSystem::renameNoReplace(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // A taken name leaves here with EEXIST; only a missing flag or system call goes on to the
    // two-step way.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: the check and the rename are two
    // steps, and the names this is used for are unlikely to be taken
    // between them.
    struct stat st {};
    // lstat() sees a link that leads nowhere as a taken name, which stat() would report as
    // missing.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

int FileSystem::remove(const std::string &path)
{
    return ::unlink(path.c_str());
}

int FileSystem::makeFolder(const std::string &path)
{
    return ::mkdir(path.c_str(), 0700);
}

int FileSystem::removeFolder(const std::string &path)
{
    return ::rmdir(path.c_str());
}

int FileSystem::freeSpace(const std::string &path, std::int64_t &bytes)
{
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for the superuser and is counted in units of
    // f_frsize: 1000 units of 4096 bytes give 4096000.
    bytes = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
    return 0;
}

std::size_t FileSystem::longestName(Handle folder)
{
    // The result is -1 both for an error and for a folder without a fixed limit; NAME_MAX stands
    // in for either, and for a missing handle.
    const long max = folder != kNoHandle ? ::fpathconf(int(folder), _PC_NAME_MAX) : -1;
    return max > 0 ? std::size_t(max) : std::size_t(NAME_MAX);
}

int FileSystem::resolve(const std::string &path, std::string &resolved)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return -1;
    resolved = buffer;
    return 0;
}

int FileSystem::writeAccess(const std::string &path, bool folder)
{
    // Creating or renaming a name in a folder takes search permission (X_OK) as well as write
    // permission.
    return ::access(path.c_str(), folder ? W_OK | X_OK : W_OK) == 0 ? 0 : errno;
}

} // namespace platform
