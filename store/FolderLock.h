#pragma once
// A lock on the working folder, held by the one process whose window (or
// command) works with the tables there. A second process in the same folder
// is refused with a message instead of changing the tables under the first:
// a window keeps row ids and the imported header between clicks, and these
// would no longer belong to the rows after another process's Import.
//
// The lock is the system's (platform::FolderLock): on POSIX an flock() on
// the folder itself, so no file is made for it: nothing a folder may hold
// under some name (a link, a user's file) is ever opened, written or
// removed for the lock. The system drops the lock when the holder ends in
// any way, a crash or a kill included, so a lock left behind never shuts
// the user out.

#include "platform/System.h"

#include <QString>

namespace store {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() = default;
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock on `folder`; does nothing when it is held already.
    // Throws store::Error with a message for the user when another process
    // holds it (naming that process, and whether it is this program) or
    // when the folder cannot be opened for the lock. Where the folder's file
    // system has no locks, no lock is taken and the tables' own errors tell
    // the rest.
    void acquire(const QString &folder);
    void release() { lock_.release(); }
    bool held() const { return lock_.held(); }

private:
    platform::FolderLock lock_;
};

} // namespace store
