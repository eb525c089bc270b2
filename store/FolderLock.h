#pragma once
// A lock on the working folder, held by the one process whose window (or
// command) works with the tables there. A second process in the same folder
// is refused with a message instead of changing the tables under the first:
// a window keeps row ids and the imported header between clicks, and these
// would no longer belong to the rows after another process's Import.
//
// The lock is an flock() on a small file beside the tables. The system
// drops it when the holder ends in any way, a crash or a kill included, so
// a lock left behind never shuts the user out.

#include <QString>

namespace store {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    static constexpr const char *kFileName = "velmora-numerate.lock";
    // The most a lock file of ours holds: a process id and a line end.
    static constexpr long kMaxContent = 32;

    // Takes the lock on `folder`; does nothing when it is held already.
    // Throws store::Error with a message for the user when another process
    // holds it. Where the lock file can be neither created nor opened (a
    // folder the user may not write to), no lock is taken: nothing can be
    // written to the tables there either.
    void acquire(const QString &folder);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool owned_ = false; // the file holds our process id and is ours to remove
    QString path_;
};

} // namespace store
