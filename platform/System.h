#pragma once
// What the program asks of the system besides files: the lock that keeps a
// working folder to one process, the working folder, the user's own
// folders, and what the system's error codes mean. Names are byte strings
// as in FileSystem.h.

#include "platform/FileSystem.h"

#include <cerrno>
#include <string>
#include <string_view>

namespace platform {

// errno's code for an exceeded disk quota (EDQUOT), which not every C
// library names.
#ifdef EDQUOT
inline constexpr int kQuotaExceeded = EDQUOT;
#else
inline constexpr int kQuotaExceeded = 10069;
#endif

// Why a call failed, in the window's language, for errno value `code`:
// "на диске нет места" for ENOSPC. UTF-8.
std::string errorText(int code);
// The errno value for an error code of the system's own (what SQLite
// reports as the system's error): itself on POSIX, the nearest C library
// code for a Windows error.
int errnoFromSystem(int systemCode);

// The process that holds a folder's lock, as far as the system tells.
struct LockHolder {
    std::string process; // its id; empty when it cannot be told
    std::string name;    // its program's name, when it runs another program
    bool thisProgram = false;
};

// A lock on a folder, held until release() or the end of the process (in
// any way, a crash included: the system drops it then). On POSIX it is an
// flock() on the folder itself, so no file is made for it; on Windows,
// where a folder cannot be locked, it is a byte lock (LockFileEx) on the
// file ".velmora-numerate.lock" in it, which is left there.
class FolderLock {
public:
    enum class Result { Taken, HeldByOther, Unsupported, Failed };

    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Taken: this process holds it now. HeldByOther: `holder` says who
    // does. Unsupported: the folder's file system has no locks. Failed:
    // the folder could not be opened for the lock, `error` says why.
    Result acquire(const std::string &folder, int &error, LockHolder &holder);
    void release();
    bool held() const { return handle_ != kNoHandle; }

private:
    Handle handle_ = kNoHandle;
};

// Whether the process's current folder is the folder at `path`.
bool isWorkingFolder(const std::string &path);
// Where the process's current folder was when it has been deleted, as far
// as the system still tells; empty otherwise.
std::string deletedWorkingFolder();

// The folder where a program named `program` keeps its data for this user:
// $XDG_DATA_HOME/<program> or ~/.local/share/<program> on POSIX,
// %LOCALAPPDATA%\<program> on Windows. Empty when the user has none to name.
std::string userDataFolder(const std::string &program);
// Whether the user has a folder for settings at all (no home folder on
// POSIX: none).
bool haveSettingsFolder();
// The name of the user with id `owner` (its number where it has none).
std::string userName(std::uint32_t owner);

// The system's ANSI code page (GetACP on Windows), the one its programs
// write single-byte text in by default; 0 on POSIX, which has none.
unsigned ansiCodePage();

// Standard output and error as the user's terminal shows them. The program
// writes UTF-8. A Windows console shows bytes in a code page of its own
// (often 866), so text for it goes as UTF-16 through the console's own
// call; a file, a pipe, and every POSIX terminal get the UTF-8 bytes.
enum class StandardStream { Output, Error };
// Writes UTF-8 `text` to the stream, as described above. False when the
// write failed (a closed pipe, no console).
bool writeStandard(StandardStream stream, std::string_view text);
// On Windows the window's executable is a GUI program, which starts without
// a console: this attaches it to the console of the program that started
// it (cmd.exe, PowerShell), when there is one, so that what it prints is
// seen there. Does nothing where the process has a console already, and on
// POSIX.
void attachParentConsole();

// Whether a window can be shown at all: on POSIX only with a display named
// in the environment (X11, Wayland, or a Qt platform chosen by hand);
// Windows always has its desktop.
bool haveDisplay();

} // namespace platform
