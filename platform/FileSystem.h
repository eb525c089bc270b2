#pragma once
// What the program asks of the file system, in terms that hold on every
// system it runs on. The program's layers above this one reach the files
// only through here: they include no system header and test no system.
//
// Names are byte strings: on POSIX the name's own bytes, on Windows UTF-8
// (turned into the UTF-16 the system takes). A call that fails returns -1
// (or kNoHandle) and leaves the reason in errno, as one of the C library's
// error codes (<cerrno>) on every system: the Windows implementation turns
// the system's own codes into those.
//
// One object answers every call, the system's own unless a test installed
// another (ScopedFileSystem): tests fail any single call, or keep track of
// what has reached the disk, and run a whole Import or Export against that.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file or folder: a file descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// What a name stands for.
enum class Kind { Regular, Folder, Link, Pipe, Device, Socket, Other };

// Permission bits as POSIX has them. Windows reports 0444 for a read-only
// file, 0644 for another one and 0755 for a folder: what others may do is in
// the ACL, which the bits do not tell.
inline constexpr std::uint32_t kGroupWrite = 0020;
inline constexpr std::uint32_t kOthersWrite = 0002;
inline constexpr std::uint32_t kPermissionBits = 07777;
// For setOwner(): leave the owner as it is.
inline constexpr std::uint32_t kSameOwner = 0xFFFFFFFFu;

struct FileInfo {
    Kind kind = Kind::Other;
    // Identity: the device and inode on POSIX, the volume serial number and
    // the file index on Windows (where inode numbers are 0). Two names
    // stand for the same file when both are equal.
    std::uint64_t volume = 0;
    std::uint64_t fileId = 0;
    std::int64_t size = 0;      // bytes the file holds
    std::int64_t allocated = 0; // bytes it takes on the disk (less for a sparse file)
    std::uint64_t links = 1;    // names the file has
    std::uint32_t owner = 0;    // user and group ids (0 on Windows)
    std::uint32_t group = 0;
    std::uint32_t permissions = 0;
    bool mine = true; // owned by the user this process runs as

    bool sameFileAs(const FileInfo &other) const { return volume == other.volume && fileId == other.fileId; }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens a file for reading. `followLinks` false refuses a name that is a
    // link; `wait` false returns at once from a pipe without a writer or a
    // device that is not ready (see setBlocking()).
    virtual Handle openForReading(const std::string &path, bool followLinks, bool wait);
    // Opens a folder, for syncing it, its longest name and its identity.
    virtual Handle openFolder(const std::string &path);
    // A new file with no name yet in `folder`, for writing; it leaves nothing
    // behind when the process dies. Fails with EOPNOTSUPP (or EISDIR, EINVAL,
    // ENOSYS) where the file system or system has none.
    virtual Handle createUnnamed(const std::string &folder);
    // A new file for writing; fails with EEXIST when the name is taken
    // (a link under it included).
    virtual Handle createNew(const std::string &path, std::uint32_t permissions);
    virtual int close(Handle handle);

    // What `path` stands for, following links (infoOf) or not (linkInfoOf),
    // and what an open file is.
    virtual int infoOf(const std::string &path, FileInfo &info);
    virtual int linkInfoOf(const std::string &path, FileInfo &info);
    virtual int infoOfOpen(Handle handle, FileInfo &info);
    // Reads from a file opened without waiting now wait for the data.
    virtual int setBlocking(Handle handle);

    // Read and write at the file's position; the number of bytes, -1 on failure.
    virtual std::int64_t read(Handle handle, void *buffer, std::size_t size);
    virtual std::int64_t write(Handle handle, const void *buffer, std::size_t size);
    // Reads at `offset`; where the position is afterwards differs between
    // systems, so a file read this way is read this way only.
    virtual std::int64_t readAt(Handle handle, void *buffer, std::size_t size, std::int64_t offset);

    // Puts a file's content on the disk.
    virtual int sync(Handle handle);
    // Puts a folder's names on the disk, so that a rename in it survives a
    // power cut (Windows writes them through with the rename itself).
    virtual int syncFolder(Handle folder);

    virtual int setPermissions(Handle handle, std::uint32_t permissions);
    // Gives the file `owner` (or kSameOwner) and `group`; fails with EPERM
    // where this process may not.
    virtual int setOwner(Handle handle, std::uint32_t owner, std::uint32_t group);

    // A second name for an existing file (a hard link).
    virtual int link(const std::string &from, const std::string &to);
    // Gives a file made by createUnnamed() the name `to`.
    virtual int nameUnnamed(Handle handle, const std::string &to);
    // Renames `from` to `to`, replacing a file under that name in one step.
    virtual int replace(const std::string &from, const std::string &to);
    // Renames `from` to `to` unless `to` exists (EEXIST then); a link is
    // renamed itself.
    virtual int renameNoReplace(const std::string &from, const std::string &to);
    virtual int remove(const std::string &path);
    virtual int makeFolder(const std::string &path);
    virtual int removeFolder(const std::string &path);

    // Bytes this user may still write in the folder (or file) `path`.
    virtual int freeSpace(const std::string &path, std::int64_t &bytes);
    // The longest name the open folder takes: in bytes on POSIX, in UTF-16
    // units on Windows (never more than the same name's bytes in UTF-8).
    virtual std::size_t longestName(Handle folder);
    // The full path of the file `path` leads to, links followed.
    virtual int resolve(const std::string &path, std::string &resolved);
    // 0 when this user may write to the file `path` (or create and rename
    // files in the folder `path` when `folder`), else why not.
    virtual int writeAccess(const std::string &path, bool folder);
};

// The object in use: the system's own unless a test installed another.
FileSystem &files();
// The system's own calls, never replaced: for looks that are no part of
// what the fault tests count.
FileSystem &systemFiles();

// Installs `files` for its lifetime (tests only).
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem &files);
    ~ScopedFileSystem();
    ScopedFileSystem(const ScopedFileSystem &) = delete;
    ScopedFileSystem &operator=(const ScopedFileSystem &) = delete;

private:
    FileSystem *previous_;
};

// Closes a handle through files() at the end of a scope.
class OpenFile {
public:
    OpenFile() = default;
    explicit OpenFile(Handle handle) : handle_(handle) {}
    ~OpenFile() { reset(); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    Handle get() const { return handle_; }
    bool valid() const { return handle_ != kNoHandle; }
    void reset(Handle handle = kNoHandle);

private:
    Handle handle_ = kNoHandle;
};

} // namespace platform
