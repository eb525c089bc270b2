/*
 * Passes file work to the POSIX calls through one object held in `current`, so a ScopedFileCalls
 * can swap that object and later put the former one back. Results and errno reach the caller as
 * the system left them, except that reads and writes interrupted by a signal are repeated.
 */
#include "operations/FileCalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ops {

namespace {

FileCalls realCalls;
FileCalls *current = &realCalls;

} // namespace

int FileCalls::open(const char *path, int flags, mode_t mode)
{
    // O_CLOEXEC is added whatever the caller asks, so a program started by exec does not inherit
    // the descriptor.
    return ::open(path, flags | O_CLOEXEC, mode);
}

int FileCalls::close(int fd)
{
    return ::close(fd);
}

int FileCalls::stat(const char *path, struct stat *st)
{
    return ::stat(path, st);
}

int FileCalls::lstat(const char *path, struct stat *st)
{
    return ::lstat(path, st);
}

int FileCalls::fstat(int fd, struct stat *st)
{
    return ::fstat(fd, st);
}

int FileCalls::setBlocking(int fd)
{
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
    // O_NONBLOCK is taken out.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

ssize_t FileCalls::read(int fd, void *buffer, size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t FileCalls::write(int fd, const void *buffer, size_t size)
{
    ssize_t n;
    // Only EINTR repeats the call; a short count is returned as it is, so the caller must write
    // the rest.
    do
        n = ::write(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

int FileCalls::fsync(int fd)
{
    return ::fsync(fd);
}

int FileCalls::fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

int FileCalls::fchown(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group);
}

int FileCalls::link(const char *from, const char *to)
{
    // A /proc/self/fd/N path is a symbolic link: without AT_SYMLINK_FOLLOW the new name would be
    // for that link, not for the open file.
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int FileCalls::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int FileCalls::unlink(const char *path)
{
    return ::unlink(path);
}

int FileCalls::statvfs(const char *path, struct statvfs *st)
{
    return ::statvfs(path, st);
}

FileCalls &fileCalls()
{
    return *current;
}

ScopedFileCalls::ScopedFileCalls(FileCalls &calls) : previous_(current)
{
    current = &calls;
}

ScopedFileCalls::~ScopedFileCalls()
{
    current = previous_;
}

void FileDescriptor::reset(int fd)
{
    // Closing goes through fileCalls(), so installed replacements see this close too.
    if (fd_ >= 0)
        fileCalls().close(fd_);
    fd_ = fd;
}

} // namespace ops
