/*
 * Sits between SQLite and the system's VFS and works in one of two ways, fixed for a file when it
 * is opened. In pass-through mode calls go on to the real file, and those that ask fails() first
 * are counted and can be made to fail. In power-cut mode named files live in g_nodes, as current
 * and synced state side by side. The state is global to the process, so one test at a time drives
 * it: install(), then failAt() or startPowerCutMode(), then the operation, and after a power-cut
 * run restoreAfterCut() before the real files are looked at.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/System.h"

#include <windows.h>
#endif

namespace faultvfs {

namespace {

// SQLite keeps the pointer it is given at registration, so the shim has to be a global and not a
// local of install().
sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_shim;
bool g_installed = false;

long g_failAt = 0;
bool g_persistent = false;
long g_calls = 0;
int g_errno = EIO;
bool g_hit = false;

bool g_memory = false;
long g_syncPoint = 0;
long g_syncs = 0;
bool g_cut = false;
bool g_keepWrites = false;

// A file of the power-cut mode: its content now and as last synced, and
// whether it exists now and as of the folder's last sync.
struct Node {
    bool exists = false;
    bool durableExists = false;
    std::string data;
    // Outlives a delete or a new creation of the file, so that a cut before the folder's next sync
    // can bring the old content back.
    std::string durable;
};
std::map<std::string, Node> g_nodes;

// Gives the file's entry, loading it from the real file on first use; what is found there counts
// as already synced. A missing file gets an entry too, with both flags false. After that the real
// file is not read again until g_nodes is cleared. References stay valid while other entries are
// added, since std::map does not move its elements.
Node &nodeFor(const std::string &path)
{
    auto it = g_nodes.find(path);
    if (it != g_nodes.end())
        return it->second;
    Node node;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            node.data.append(buffer, got);
        std::fclose(f);
        node.exists = node.durableExists = true;
        node.durable = node.data;
    }
    return g_nodes.emplace(path, std::move(node)).first->second;
}

// The folder is synced: files created or deleted so far stay so.
void syncFolder()
{
    // Once the power is gone the surviving state is frozen, though the engine may go on calling.
    if (g_cut)
        return;
    for (auto &entry : g_nodes)
        entry.second.durableExists = entry.second.exists;
}

// The power goes.
void cut()
{
    if (g_cut)
        return;
    // Only contents are promoted here. durableExists stays as the folder's last sync left it, so a
    // file created since then is still lost.
    if (g_keepWrites)
        for (auto &entry : g_nodes)
            if (entry.second.exists)
                entry.second.durable = entry.second.data;
    g_cut = true;
}

#ifdef _WIN32
// The Windows error for an injected errno value: the engine reads the
// system's error there from GetLastError.
DWORD windowsCodeOf(int code)
{
    if (code == ENOSPC)
        return ERROR_DISK_FULL;
    if (code == platform::kQuotaExceeded)
        return 1295; // ERROR_DISK_QUOTA_EXCEEDED
    if (code == EACCES)
        return ERROR_ACCESS_DENIED;
    return ERROR_IO_DEVICE;
}
#endif

// Whether this counted call is the one to fail.
bool fails()
{
    ++g_calls;
    // With g_failAt 3, calls 1 and 2 pass and call 3 fails; call 4 passes again unless
    // g_persistent is set. With 0 nothing fails, but calls are still counted, which tells a test
    // how many there are.
    if (g_failAt > 0 && (g_calls == g_failAt || (g_persistent && g_calls > g_failAt))) {
        g_hit = true;
        // As a failed system call leaves it, for the engine to report.
        errno = g_errno;
#ifdef _WIN32
        ::SetLastError(windowsCodeOf(g_errno));
#endif
        return true;
    }
    return false;
}

// SQLite allocates szOsFile raw bytes for this and frees them itself, so no constructor or
// destructor runs: shimOpen sets the fields by hand, and path is a pointer that the close methods
// delete. base must stay first, because the engine's sqlite3_file pointer is cast to File.
struct File {
    sqlite3_file base;
    sqlite3_file *real; // pass-through mode
    bool memory;
    std::string *path;
    bool newJournal;
    bool deleteOnClose;
    bool shmMapped;
};

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f)->real;
}

// --- pass-through files, counting calls --------------------------------

int passClose(sqlite3_file *f)
{
    File *file = reinterpret_cast<File *>(f);
    const int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    delete file->path;
    return rc;
}
int passRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    if (fails())
        return SQLITE_IOERR_READ;
    return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
}
int passWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    if (fails())
        return SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
}
int passTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (fails())
        return SQLITE_IOERR_TRUNCATE;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int passSync(sqlite3_file *f, int flags)
{
    if (fails())
        return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
// Passed on without counting, as are unlocking, file control and the other calls below that do not
// ask fails(); they neither shift N nor fail.
int passFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int passLock(sqlite3_file *f, int level)
{
    if (fails())
        return SQLITE_IOERR_LOCK;
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int passUnlock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int passCheckReserved(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int passFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int passSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int passDevice(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

// The log index (-shm) of a database in WAL mode: mapping it creates or
// grows the file, and counts as such.
int passShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    if (fails())
        return SQLITE_IOERR_SHMMAP;
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int passShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void passShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int passShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}

// Version 2 ends with the shared-memory methods. The last two entries, for memory-mapped reads,
// stay null, so the engine reads database pages through xRead, where they are counted.
const sqlite3_io_methods kPassMethods = {
    2,           passClose,      passRead,          passWrite,       passTruncate,   passSync,   passFileSize,
    passLock,    passUnlock,     passCheckReserved, passFileControl, passSectorSize, passDevice, passShmMap,
    passShmLock, passShmBarrier, passShmUnmap,      nullptr,         nullptr,
};

// --- files in memory, for power cuts ------------------------------------

Node &nodeOf(sqlite3_file *f)
{
    return nodeFor(*reinterpret_cast<File *>(f)->path);
}
int memClose(sqlite3_file *f)
{
    File *file = reinterpret_cast<File *>(f);
    // Only the current state changes: the name is still durable if the folder had been synced with
    // it.
    if (file->deleteOnClose) {
        Node &node = nodeFor(*file->path);
        node.exists = false;
        node.data.clear();
    }
    delete file->path;
    return SQLITE_OK;
}
int memRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    const std::string &data = nodeOf(f).data;
    // The engine expects the part of the buffer past the end of the file to be zeroed on a short
    // read. Reading 16 bytes at offset 90 of a 100-byte file copies 10, leaves 6 zeros and reports
    // the short read.
    std::memset(buf, 0, size_t(amount));
    if (offset >= sqlite3_int64(data.size()))
        return SQLITE_IOERR_SHORT_READ;
    const size_t got = std::min(size_t(amount), data.size() - size_t(offset));
    std::memcpy(buf, data.data() + offset, got);
    return got < size_t(amount) ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}
int memWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    std::string &data = nodeOf(f).data;
    // A write past the end fills the gap with zeros, as a file does.
    if (data.size() < size_t(offset) + size_t(amount))
        data.resize(size_t(offset) + size_t(amount), '\0');
    std::memcpy(data.data() + offset, buf, size_t(amount));
    return SQLITE_OK;
}
int memTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    std::string &data = nodeOf(f).data;
    if (data.size() > size_t(size))
        data.resize(size_t(size));
    return SQLITE_OK;
}
int memSync(sqlite3_file *f, int)
{
    ++g_syncs;
    // The count is raised first, so sync point 1 is the first sync. The cut comes before the
    // content is copied to durable, so this file keeps what its previous sync left.
    if (g_syncPoint > 0 && g_syncs == g_syncPoint) {
        cut(); // instead of this sync
        return SQLITE_IOERR_FSYNC;
    }
    // Syncs after the cut report success but make nothing durable.
    if (g_cut)
        return SQLITE_OK;
    File *file = reinterpret_cast<File *>(f);
    Node &node = nodeFor(*file->path);
    node.durable = node.data;
    // The system's VFS syncs the folder after a new journal's (or log's)
    // first sync.
    if (file->newJournal) {
        // Only the first sync does this. A journal cut off at that very sync has durableExists
        // still false, so restoreAfterCut() removes it.
        file->newJournal = false;
        syncFolder();
    }
    return SQLITE_OK;
}
int memFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    *size = sqlite3_int64(nodeOf(f).data.size());
    return SQLITE_OK;
}
// Serves as both lock and unlock and grants every request, so power-cut runs never meet a busy
// database.
int memLock(sqlite3_file *, int)
{
    return SQLITE_OK;
}
int memCheckReserved(sqlite3_file *, int *out)
{
    *out = 0;
    return SQLITE_OK;
}
int memFileControl(sqlite3_file *, int, void *)
{
    // The engine's answer for an operation the file does not handle; it then carries on with its
    // default.
    return SQLITE_NOTFOUND;
}
int memSectorSize(sqlite3_file *)
{
    return 4096;
}
int memDevice(sqlite3_file *)
{
    // Promises that a write interrupted by a power cut leaves the bytes around it alone, which
    // holds here because a cut keeps or drops whole contents.
    return SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

// The log index in memory, shared by the connections to one database. It
// is never durable: after a cut the engine rebuilds it from the log.
struct Shm {
    int users = 0;
    std::vector<std::unique_ptr<char[]>> regions;
};
std::map<std::string, Shm> g_shms;

int memShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    File *file = reinterpret_cast<File *>(f);
    Shm &shm = g_shms[*file->path];
    // The engine maps region after region through the same file, but each file counts as one user,
    // to match the single decrement in memShmUnmap.
    if (!file->shmMapped) {
        file->shmMapped = true;
        ++shm.users;
    }
    if (std::size_t(region) >= shm.regions.size()) {
        // Without extend a missing region is no error: success with a null pointer tells the
        // engine it does not exist yet.
        if (!extend) {
            *out = nullptr;
            return SQLITE_OK;
        }
        while (shm.regions.size() <= std::size_t(region)) {
            // Each region is its own allocation, so pointers already handed out survive the growth
            // of the vector. Asking for region 2 of an empty index creates 0, 1 and 2.
            shm.regions.emplace_back(new char[std::size_t(size)]);
            std::memset(shm.regions.back().get(), 0, std::size_t(size));
        }
    }
    *out = shm.regions[std::size_t(region)].get();
    return SQLITE_OK;
}
int memShmLock(sqlite3_file *, int, int, int)
{
    return SQLITE_OK;
}
void memShmBarrier(sqlite3_file *) {}
int memShmUnmap(sqlite3_file *f, int)
{
    File *file = reinterpret_cast<File *>(f);
    if (!file->shmMapped)
        return SQLITE_OK;
    file->shmMapped = false;
    auto it = g_shms.find(*file->path);
    if (it != g_shms.end() && --it->second.users == 0)
        g_shms.erase(it);
    return SQLITE_OK;
}

const sqlite3_io_methods kMemMethods = {
    2,          memClose,      memRead,          memWrite,       memTruncate,   memSync,   memFileSize,
    memLock,    memLock,       memCheckReserved, memFileControl, memSectorSize, memDevice, memShmMap,
    memShmLock, memShmBarrier, memShmUnmap,      nullptr,        nullptr,
};

// --- the VFS -------------------------------------------------------------

int shimOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    File *file = reinterpret_cast<File *>(f);
    // The engine calls xClose after a failed open only if pMethods is set, so it is filled in
    // last, once path exists.
    file->base.pMethods = nullptr;
    // The system's own file object lies directly behind File, in the room that install() adds to
    // szOsFile.
    file->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(File));
    file->real->pMethods = nullptr;
    file->path = nullptr;
    file->newJournal = false;
    file->deleteOnClose = false;
    file->shmMapped = false;
    // Temporary files without a name go to the real VFS even in power-cut mode, since g_nodes is
    // keyed by path.
    file->memory = g_memory && name != nullptr;
    if (file->memory) {
        Node &node = nodeFor(name);
        if (!node.exists) {
            if (!(flags & SQLITE_OPEN_CREATE))
                return SQLITE_CANTOPEN;
            node.exists = true;
            node.data.clear();
            // Set only when this open creates the file; reopening an existing journal or log does
            // not sync the folder.
            file->newJournal = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)) != 0;
        }
        file->path = new std::string(name);
        file->deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
        if (outFlags)
            *outFlags = flags;
        file->base.pMethods = &kMemMethods;
        return SQLITE_OK;
    }
    if (fails())
        return SQLITE_CANTOPEN;
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A failed open can still leave methods set, and then the file must be closed. The engine
        // sees only base, whose methods are null, so it is done here.
        if (file->real->pMethods)
            file->real->pMethods->xClose(file->real);
        return rc;
    }
    file->path = new std::string(name ? name : "");
    file->base.pMethods = &kPassMethods;
    return SQLITE_OK;
}

int shimDelete(sqlite3_vfs *, const char *name, int dirSync)
{
    if (g_memory) {
        Node &node = nodeFor(name);
        if (!node.exists)
            return SQLITE_IOERR_DELETE_NOENT;
        node.exists = false;
        node.data.clear();
        // Makes the deletion durable, along with every other name change so far. It is not counted
        // as a sync point. Without dirSync a deleted journal comes back after a cut.
        if (dirSync)
            syncFolder();
        return SQLITE_OK;
    }
    if (fails())
        return SQLITE_IOERR_DELETE;
    return g_real->xDelete(g_real, name, dirSync);
}

int shimAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    if (g_memory) {
        *out = nodeFor(name).exists ? 1 : 0;
        return SQLITE_OK;
    }
    return g_real->xAccess(g_real, name, flags, out);
}

} // namespace

void install()
{
    if (g_installed)
        return;
    g_real = sqlite3_vfs_find(nullptr); // the system's own ("unix", "win32")
    // The copy keeps the system's remaining methods and its private data, so path handling,
    // randomness and time work as before.
    g_shim = *g_real;
    g_shim.zName = "faultvfs";
    g_shim.pNext = nullptr;
    g_shim.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_shim.xOpen = shimOpen;
    g_shim.xDelete = shimDelete;
    g_shim.xAccess = shimAccess;
    sqlite3_vfs_register(&g_shim, 1);
    g_installed = true;
}

void uninstall()
{
    if (!g_installed)
        return;
    sqlite3_vfs_unregister(&g_shim);
    sqlite3_vfs_register(g_real, 1);
    g_installed = false;
}

void failWith(int code)
{
    g_errno = code;
}

// Starts a fresh count. The errno chosen with failWith() is kept.
void failAt(long n, bool persistent)
{
    g_failAt = n;
    g_persistent = persistent;
    g_calls = 0;
    g_hit = false;
}

long callsSoFar()
{
    return g_calls;
}

bool faultHit()
{
    return g_hit;
}

void startPowerCutMode(long syncPoint, bool writesReachedDisk)
{
    g_keepWrites = writesReachedDisk;
    // Forgets earlier contents, so each file is loaded anew from the real one at its first use.
    g_nodes.clear();
    g_memory = true;
    g_syncPoint = syncPoint;
    g_syncs = 0;
    g_cut = false;
}

long syncsSoFar()
{
    return g_syncs;
}

bool cutHappened()
{
    return g_cut;
}

void cutNow()
{
    cut();
}

void restoreAfterCut()
{
    for (const auto &[path, node] : g_nodes) {
        // Goes by the synced state alone, whether or not a cut took place; without one, unsynced
        // changes are dropped just the same.
        if (node.durableExists) {
            if (FILE *f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(node.durable.data(), 1, node.durable.size(), f);
                std::fclose(f);
            }
        } else {
            std::remove(path.c_str());
        }
    }
    // g_syncs is left alone, so syncsSoFar() still answers for the finished run.
    g_nodes.clear();
    g_shms.clear();
    g_memory = false;
    g_syncPoint = 0;
    g_cut = false;
}

} // namespace faultvfs
