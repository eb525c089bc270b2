#pragma once
// The system calls through which the channel list file is read and saved.
// They go through one replaceable object so that tests can fail any single
// call (the Nth open, write, sync, rename...) or keep track of what has
// reached the disk, and run a whole Import or Export against that.

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace ops {

class FileCalls {
public:
    virtual ~FileCalls() = default;

    virtual int open(const char *path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual int stat(const char *path, struct stat *st);
    virtual int lstat(const char *path, struct stat *st);
    virtual int fstat(int fd, struct stat *st);
    virtual int setBlocking(int fd);
    virtual ssize_t read(int fd, void *buffer, size_t size);
    virtual ssize_t write(int fd, const void *buffer, size_t size);
    virtual int fsync(int fd);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    // A new name for an existing file; a /proc/self/fd/N path names an
    // open file (also one made with O_TMPFILE).
    virtual int link(const char *from, const char *to);
    virtual int rename(const char *from, const char *to);
    virtual int unlink(const char *path);
    virtual int statvfs(const char *path, struct statvfs *st);
};

// The calls in use: the real ones unless a test installed others.
FileCalls &fileCalls();

// Installs `calls` for its lifetime (tests only).
class ScopedFileCalls {
public:
    explicit ScopedFileCalls(FileCalls &calls);
    ~ScopedFileCalls();
    ScopedFileCalls(const ScopedFileCalls &) = delete;
    ScopedFileCalls &operator=(const ScopedFileCalls &) = delete;

private:
    FileCalls *previous_;
};

// Closes a file descriptor at the end of a scope.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

} // namespace ops
