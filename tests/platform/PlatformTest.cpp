// The system's file calls as the program relies on them, on whichever
// system this is built for: the same checks run on Linux and, cross-built,
// on Windows (under Wine). Neither Qt nor GoogleTest is needed, so that the
// Windows build of the platform layer can be tried on its own.

#include "platform/FileSystem.h"
#include "platform/System.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::FileInfo;
using platform::Handle;
using platform::kNoHandle;

int failures = 0;

void check(bool ok, const char *what, int line)
{
    if (!ok) {
        std::printf("  FAILED (line %d): %s (errno %d)\n", line, what, errno);
        ++failures;
    }
}
#define CHECK(condition) check((condition), #condition, __LINE__)

std::filesystem::path pathOf(const std::string &utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A fresh folder for one test, removed at its end. Names are built with
// '/' and UTF-8, as the program builds them.
class Folder {
public:
    Folder()
    {
        const std::string temp = (std::filesystem::temp_directory_path() / "").generic_string();
        std::random_device random;
        path_ = temp + "platform-test-" + std::to_string(random());
        platform::systemFiles().makeFolder(path_);
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(pathOf(path_), ignored);
    }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

platform::FileSystem &fs()
{
    return platform::files();
}

bool writeFile(const std::string &path, const std::string &content)
{
    const Handle file = fs().createNew(path, 0644);
    if (file == kNoHandle)
        return false;
    const bool written = fs().write(file, content.data(), content.size()) == std::int64_t(content.size());
    return fs().close(file) == 0 && written;
}

std::string readFile(const std::string &path)
{
    platform::OpenFile file(fs().openForReading(path, true, true));
    std::string content;
    char buffer[4096];
    std::int64_t n;
    while (file.valid() && (n = fs().read(file.get(), buffer, sizeof buffer)) > 0)
        content.append(buffer, std::size_t(n));
    return content;
}

// Identity is what tells "the same file" from "another file with the same
// content": the program refuses to overwrite its own tables by it.
void identity()
{
    Folder dir;
    CHECK(writeFile(dir / "a", "same"));
    CHECK(writeFile(dir / "b", "same"));
    CHECK(fs().link(dir / "a", dir / "a2") == 0);
    FileInfo a, b, a2, opened;
    CHECK(fs().infoOf(dir / "a", a) == 0);
    CHECK(fs().infoOf(dir / "b", b) == 0);
    CHECK(fs().infoOf(dir / "a2", a2) == 0);
    CHECK(a.sameFileAs(a2));
    CHECK(!a.sameFileAs(b));
    CHECK(a.links == 2 && b.links == 1);
    platform::OpenFile file(fs().openForReading(dir / "a", true, true));
    CHECK(file.valid() && fs().infoOfOpen(file.get(), opened) == 0 && opened.sameFileAs(a));
    FileInfo folder, again;
    CHECK(fs().infoOf(dir.path(), folder) == 0 && folder.kind == platform::Kind::Folder);
    CHECK(fs().infoOf(dir.path() + "/.", again) == 0 && again.sameFileAs(folder) && !again.sameFileAs(a));
}

void kindsAndErrors()
{
    Folder dir;
    CHECK(writeFile(dir / "file", "12345"));
    FileInfo info;
    CHECK(fs().linkInfoOf(dir / "file", info) == 0 && info.kind == platform::Kind::Regular && info.size == 5);
    errno = 0;
    CHECK(fs().infoOf(dir / "missing", info) == -1 && errno == ENOENT);
    errno = 0;
    CHECK(fs().createNew(dir / "file", 0644) == kNoHandle && errno == EEXIST);
    errno = 0;
    CHECK(fs().openForReading(dir / "missing", true, false) == kNoHandle && errno == ENOENT);
    CHECK(platform::errorText(ENOSPC) == "на диске нет места");
    CHECK(platform::errorText(ENOENT) == "нет такого файла или папки");
    CHECK(platform::errorText(platform::kQuotaExceeded) == "превышена дисковая квота");
    CHECK(platform::errorText(4242) == "системная ошибка 4242");
}

// A link planted under a name is seen as a link, and not opened through
// when links are not to be followed. Where this user may make no links
// (Windows without the privilege) there is nothing to check.
bool links()
{
    Folder dir;
    CHECK(writeFile(dir / "target", "elsewhere"));
    std::error_code error;
    std::filesystem::create_symlink(pathOf(dir / "target"), pathOf(dir / "link"), error);
    if (error)
        return false;
    FileInfo info, target;
    CHECK(fs().linkInfoOf(dir / "link", info) == 0 && info.kind == platform::Kind::Link);
    CHECK(fs().infoOf(dir / "link", info) == 0 && info.kind == platform::Kind::Regular);
    CHECK(fs().infoOf(dir / "target", target) == 0 && info.sameFileAs(target));
    errno = 0;
    CHECK(fs().openForReading(dir / "link", false, false) == kNoHandle);
    CHECK(readFile(dir / "link") == "elsewhere");
    std::string resolved;
    FileInfo viaResolved;
    CHECK(fs().resolve(dir / "link", resolved) == 0 && fs().infoOf(resolved, viaResolved) == 0
          && viaResolved.sameFileAs(target));
    return true;
}

// A save: the new file is written and synced while open, renamed over the
// target still open, the old one kept under a second name; the folder is
// synced after.
void replaceWhileOpen()
{
    Folder dir;
    CHECK(writeFile(dir / "list.chl", "old"));
    CHECK(fs().link(dir / "list.chl", dir / "list.chl.bak~x") == 0);
    const Handle temp = fs().createNew(dir / "list.chl.new~x", 0666);
    CHECK(temp != kNoHandle);
    CHECK(fs().write(temp, "new!", 4) == 4);
    CHECK(fs().setPermissions(temp, 0644) == 0);
    CHECK(fs().sync(temp) == 0);
    CHECK(fs().replace(dir / "list.chl.new~x", dir / "list.chl") == 0);
    CHECK(fs().replace(dir / "list.chl.bak~x", dir / "list.chl.bak") == 0);
    CHECK(fs().close(temp) == 0);
    platform::OpenFile folder(fs().openFolder(dir.path()));
    CHECK(folder.valid() && fs().syncFolder(folder.get()) == 0);
    CHECK(readFile(dir / "list.chl") == "new!");
    CHECK(readFile(dir / "list.chl.bak") == "old");
    FileInfo gone;
    CHECK(fs().linkInfoOf(dir / "list.chl.new~x", gone) == -1 && fs().linkInfoOf(dir / "list.chl.bak~x", gone) == -1);
    CHECK(folder.valid() && fs().longestName(folder.get()) >= 255);
}

// A saved file takes the replaced one's permissions; of them Windows keeps
// read-only. A folder is not opened as a file's folder, nor a file as one.
void permissionsAndFolders()
{
    Folder dir;
    platform::OpenFile file(fs().createNew(dir / "list.chl", 0644));
    FileInfo info;
    CHECK(file.valid() && fs().setPermissions(file.get(), 0444) == 0);
    CHECK(fs().infoOf(dir / "list.chl", info) == 0 && (info.permissions & 0222) == 0 && (info.permissions & 0444));
    CHECK(fs().setPermissions(file.get(), 0644) == 0);
    CHECK(fs().infoOf(dir / "list.chl", info) == 0 && (info.permissions & 0200));
    CHECK(fs().writeAccess(dir / "list.chl", false) == 0);
    errno = 0;
    CHECK(fs().openFolder(dir / "list.chl") == kNoHandle && errno == ENOTDIR);
    CHECK(fs().writeAccess(dir.path(), true) == 0);
    CHECK(fs().writeAccess(dir / "missing", false) == ENOENT);
}

void renameWithoutReplacing()
{
    Folder dir;
    CHECK(writeFile(dir / "damaged", "a"));
    CHECK(writeFile(dir / "taken", "b"));
    errno = 0;
    CHECK(fs().renameNoReplace(dir / "damaged", dir / "taken") == -1 && errno == EEXIST);
    CHECK(readFile(dir / "damaged") == "a" && readFile(dir / "taken") == "b");
    CHECK(fs().renameNoReplace(dir / "damaged", dir / "free") == 0);
    CHECK(readFile(dir / "free") == "a");
    CHECK(fs().remove(dir / "free") == 0);
    FileInfo info;
    CHECK(fs().infoOf(dir / "free", info) == -1 && errno == ENOENT);
}

// Names outside ASCII reach the system as they are (UTF-16 on Windows,
// where the ANSI code page would lose them).
void cyrillicNames()
{
    Folder dir;
    const std::string folder = dir / "Каналы";
    CHECK(fs().makeFolder(folder) == 0);
    CHECK(writeFile(folder + "/список «НТВ».chl", "ntv"));
    CHECK(readFile(folder + "/список «НТВ».chl") == "ntv");
    bool listed = false;
    for (const auto &entry : std::filesystem::directory_iterator(pathOf(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        listed = listed || std::string(name.begin(), name.end()) == "список «НТВ».chl";
    }
    CHECK(listed);
    CHECK(fs().remove(folder + "/список «НТВ».chl") == 0 && fs().removeFolder(folder) == 0);
}

void readAtAndSpace()
{
    Folder dir;
    CHECK(writeFile(dir / "journal", std::string(100, 'x') + "tail"));
    platform::OpenFile file(fs().openForReading(dir / "journal", false, false));
    char tail[4] = {};
    CHECK(file.valid() && fs().readAt(file.get(), tail, 4, 100) == 4 && std::memcmp(tail, "tail", 4) == 0);
    CHECK(fs().readAt(file.get(), tail, 4, 104) == 0);
    std::int64_t free = -1;
    CHECK(fs().freeSpace(dir.path(), free) == 0 && free > 0);
    FileInfo info;
    CHECK(fs().infoOf(dir / "journal", info) == 0 && info.allocated >= 0);
}

// A second holder is refused until the first lets go; the system tells the
// lock held by this very process from another program's.
void folderLock()
{
    Folder dir;
    platform::FolderLock first, second;
    int error = 0;
    platform::LockHolder holder;
    CHECK(first.acquire(dir.path(), error, holder) == platform::FolderLock::Result::Taken && first.held());
    CHECK(second.acquire(dir.path(), error, holder) == platform::FolderLock::Result::HeldByOther);
    CHECK(!second.held() && holder.thisProgram);
    first.release();
    CHECK(second.acquire(dir.path(), error, holder) == platform::FolderLock::Result::Taken);
    platform::FolderLock missing;
    CHECK(missing.acquire(dir / "missing", error, holder) == platform::FolderLock::Result::Failed && error == ENOENT);
}

void folders()
{
    CHECK(platform::isWorkingFolder("."));
    Folder dir;
    CHECK(!platform::isWorkingFolder(dir.path()));
    const std::string data = platform::userDataFolder("velmora-numerate");
    const std::string end = "/velmora-numerate";
    CHECK(data.empty() || (data.size() > end.size() && data.compare(data.size() - end.size(), end.size(), end) == 0));
}

} // namespace

int main()
{
    const std::vector<std::pair<const char *, std::function<void()>>> tests = {
        {"identity", identity},
        {"kinds and errors", kindsAndErrors},
        {"replace while open", replaceWhileOpen},
        {"rename without replacing", renameWithoutReplacing},
        {"permissions and folders", permissionsAndFolders},
        {"Cyrillic names", cyrillicNames},
        {"read at and space", readAtAndSpace},
        {"folder lock", folderLock},
        {"folders", folders},
    };
    for (const auto &[name, test] : tests) {
        const int before = failures;
        test();
        std::printf("%s %s\n", failures == before ? "ok     " : "FAILED ", name);
    }
    const int before = failures;
    const bool linksMade = links();
    std::printf("%s links\n", !linksMade           ? "skipped (no links allowed here)"
                              : failures == before ? "ok     "
                                                   : "FAILED ");
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
