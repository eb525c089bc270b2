/*
 * Answers the questions of System.h on POSIX, much of it from Linux's /proc. The folder lock is an
 * flock() on a descriptor that FolderLock keeps open as long as it holds the lock. When another
 * process has it, holderOf() looks for that process in the system's list of locks and
 * runsThisProgram() compares its executable with this one's. These look-ups do their best: a /proc
 * file that cannot be read counts as empty text.
 */
#include "platform/System.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string hex2(unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Digits come out lowest first, each put in front of the others; the loop runs once even for
    // 0. Two digits are the least, not the most: 8 gives "08", 0 gives "00", 259 gives "103".
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value > 0);
    return text.size() < 2 ? std::string(2 - text.size(), '0') + text : text;
}

std::string fileText(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return file ? std::string(std::istreambuf_iterator<char>(file), {}) : std::string();
}

std::string trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.substr(start);
}

// The process holding an flock on the folder `st`, from the system's list
// of locks (lines "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the
// device in hex); empty when it cannot be told.
std::string holderOf(const struct stat &st)
{
    // Spelled as /proc/locks spells it, numbers of the device in hex and the inode in decimal:
    // major 8, minor 1 and inode 5678 give "08:01:5678".
    const std::string device = hex2(major(st.st_dev)) + ':' + hex2(minor(st.st_dev)) + ':'
                               + std::to_string(static_cast<unsigned long long>(st.st_ino));
    std::istringstream locks(fileText("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        const std::vector<std::string> fields{std::istream_iterator<std::string>(words), {}};
        // Split at blanks, the type is field 1, the process id field 4 and the file field 5. A
        // process still waiting for a lock has "->" in field 1, so it is not mistaken for the
        // holder.
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == device) {
            char *end = nullptr;
            const long pid = std::strtol(fields[4].c_str(), &end, 10);
            // The whole field has to be a positive number: the id goes into /proc paths later.
            // This process's own id is passed over, as the holder sought is another one.
            if (!fields[4].empty() && *end == '\0' && pid > 0 && pid != long(::getpid()))
                return fields[4];
        }
    }
    return std::string();
}

// Whether process `pid` runs this very program; its name when it runs
// another ("flock", say), empty when that cannot be told.
bool runsThisProgram(const std::string &pid, std::string &name)
{
    struct stat self {
    }, other{};
    const std::string exe = "/proc/" + pid + "/exe";
    // Device and inode tell the same executable under whatever path it was started. Where either
    // cannot be examined, the short names in comm decide.
    if (::stat("/proc/self/exe", &self) == 0 && ::stat(exe.c_str(), &other) == 0)
        if (self.st_dev == other.st_dev && self.st_ino == other.st_ino)
            return true;
    name = trimmed(fileText("/proc/" + pid + "/comm"));
    return !name.empty() && trimmed(fileText("/proc/self/comm")) == name;
}

bool absolute(const char *path)
{
    return path && path[0] == '/';
}

} // namespace

int errnoFromSystem(int systemCode)
{
    return systemCode;
}

FolderLock::Result FolderLock::acquire(const std::string &folder, int &error, LockHolder &holder)
{
    // A lock already held is reported as taken without a look at `folder`; to lock another folder,
    // release() comes first.
    if (handle_ != kNoHandle)
        return Result::Taken;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since fstat(), the reading of /proc and close() below may all change
        // errno.
        error = errno;
        struct stat st {};
        holder.process = ::fstat(fd, &st) == 0 ? holderOf(st) : std::string();
        ::close(fd);
        // With LOCK_NB, EWOULDBLOCK is the answer when someone else has the lock; any other error
        // is taken to mean that locks do not work here.
        if (error != EWOULDBLOCK)
            return Result::Unsupported;
        // A holder whose id cannot be told is counted as this program.
        holder.thisProgram = holder.process.empty() || runsThisProgram(holder.process, holder.name);
        return Result::HeldByOther;
    }
    // The descriptor must stay open: closing it drops the lock. O_CLOEXEC above keeps a program
    // started from here from holding the lock on after release().
    handle_ = fd;
    return Result::Taken;
}

void FolderLock::release()
{
    // Makes a second release() harmless, as when the destructor follows an explicit one.
    if (handle_ == kNoHandle)
        return;
    ::close(int(handle_));
    handle_ = kNoHandle;
}

bool isWorkingFolder(const std::string &path)
{
    struct stat here {
    }, named{};
    // Comparing device and inode matches the folder through links and relative paths too. A
    // current folder that cannot be examined counts as a match.
    return ::stat(".", &here) != 0
           || (::stat(path.c_str(), &named) == 0 && named.st_dev == here.st_dev && named.st_ino == here.st_ino);
}

std::string deletedWorkingFolder()
{
    // The system still knows where the folder was: "/path (deleted)".
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/cwd", buffer, sizeof buffer);
    // readlink() cuts a long path without saying so; a full buffer may hold only part of one and
    // is not used.
    if (n <= 0 || std::size_t(n) >= sizeof buffer)
        return std::string();
    std::string was(buffer, std::size_t(n));
    const std::string deleted = " (deleted)";
    if (was.size() >= deleted.size() && was.compare(was.size() - deleted.size(), deleted.size(), deleted) == 0)
        was.resize(was.size() - deleted.size());
    return was;
}

std::string userDataFolder(const std::string &program)
{
    const char *data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over, as its meaning would change with the current
    // folder.
    if (absolute(data))
        return std::string(data) + '/' + program;
    // Without a home folder the user has no folder of their own to name.
    const char *home = std::getenv("HOME");
    if (!absolute(home))
        return std::string();
    return std::string(home) + "/.local/share/" + program;
}

bool haveSettingsFolder()
{
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        // A variable that is set but empty counts as not set.
        return value && *value;
    };
    return set("HOME") || set("XDG_CONFIG_HOME");
}

bool haveDisplay()
{
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

unsigned ansiCodePage()
{
    return 0;
}

bool writeStandard(StandardStream stream, std::string_view text)
{
    std::FILE *file = stream == StandardStream::Output ? stdout : stderr;
    // Flushing here brings out a failed write now, while the caller can still be told, instead of
    // leaving it in the buffer.
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

void attachParentConsole() {}

std::string userName(std::uint32_t owner)
{
    // getpwuid() answers in storage that its next call may overwrite, so the name is copied out at
    // once.
    const struct passwd *user = ::getpwuid(uid_t(owner));
    return user && user->pw_name ? std::string(user->pw_name) : std::to_string(owner);
}

} // namespace platform
