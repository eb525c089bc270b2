#include "operations/SafeSave.h"

#include "chlist/Layout.h"
#include "operations/FileError.h"
#include "operations/ListFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ops {

namespace {

FileError cannotCreate(const QString &fileName, const QString &reason, int code = 0)
{
    return FileError(QStringLiteral("Cannot create file %1: %2").arg(nativePath(fileName), reason), fileName, code);
}

FileError cannotCreate(const QString &fileName, int code)
{
    return cannotCreate(fileName, store::reasonForErrno(code), code);
}

FileError cannotWrite(const QString &fileName, const QString &reason, int code = 0)
{
    return FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(nativePath(fileName), reason), fileName,
                     code);
}

// Errors of link() that mean the file system has no hard links, as opposed
// to a real failure.
bool linksUnsupported(int code)
{
    return code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == EXDEV || code == ENOSYS;
}

bool tmpfileUnsupported(int code)
{
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL || code == ENOSYS;
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 when a
// read fails.
ssize_t readFully(int fd, char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = fileCalls().read(fd, data + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

// Whether bytes `a` and `b`, at `offset` in their files, differ only in
// the channel number fields of the records.
bool onlyNumbersDiffer(const char *a, const char *b, std::size_t size, std::size_t offset)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] == b[i])
            continue;
        const std::size_t at = offset + i;
        if (at < chlist::kHeaderSize)
            return false;
        const std::size_t inRecord = (at - chlist::kHeaderSize) % chlist::kRecordSize;
        if (inRecord != chlist::kRecordChNo && inRecord != chlist::kRecordChNo + 1)
            return false;
    }
    return true;
}

} // namespace

SafeSave::ListComparison SafeSave::sameListButNumbers(int backup, int current)
{
    // Read in whole records, so that each chunk after the header starts at
    // a record's first byte.
    const std::size_t chunk = chlist::kRecordSize * 128;
    QByteArray a(qsizetype(chunk), Qt::Uninitialized), b(qsizetype(chunk), Qt::Uninitialized);
    ListComparison result;
    for (std::size_t want = chlist::kHeaderSize;; want = chunk) {
        const ssize_t na = readFully(backup, a.data(), want);
        if (na < 0)
            return {false, 0, errno, true};
        const ssize_t nb = readFully(current, b.data(), want);
        if (nb < 0)
            return {false, 0, errno, false};
        if (na != nb || !onlyNumbersDiffer(a.constData(), b.constData(), std::size_t(na), result.size))
            return result;
        if (na == 0) {
            result.same = true;
            return result;
        }
        result.size += std::size_t(na);
    }
}

SafeSave::SafeSave(const QString &fileName, const QString &tableFolder, std::size_t bufferSize)
    : fileName_(fileName), tableFolder_(tableFolder), bufferSize_(bufferSize)
{
    // Saved under exactly the name asked for, or not at all: a name that
    // lost bytes on its way to text would land on another file.
    if (const QString reason = unusableNameReason(fileName); !reason.isEmpty())
        throw cannotCreate(fileName, reason);
    findTarget();
    openFolder();
    openTemp();
    if (replacing_)
        takeOwnerAndMode();
    buffer_.reserve(qsizetype(bufferSize_));
}

void SafeSave::findTarget()
{
    FileCalls &calls = fileCalls();
    const QByteArray chosen = QFile::encodeName(fileName_);
    struct stat st {};
    if (calls.lstat(chosen.constData(), &st) != 0) {
        if (errno != ENOENT)
            throw cannotCreate(fileName_, errno);
        target_ = chosen; // a new name; a missing folder shows below
        const QString table = workingTableNameOf(tableFolder_, fileName_);
        if (!table.isEmpty())
            throw cannotWrite(fileName_, QStringLiteral("это имя рабочей таблицы программы (%1); "
                                                        "сохраните список каналов под другим именем")
                                             .arg(table));
        return;
    }
    target_ = chosen;
    if (S_ISLNK(st.st_mode)) {
        // A link stays a link: the file it points to is the one replaced.
        if (calls.stat(chosen.constData(), &st) != 0) {
            if (errno == ENOENT)
                throw cannotWrite(fileName_, QStringLiteral("ссылка указывает на несуществующий файл"));
            throw cannotCreate(fileName_, errno);
        }
        char resolved[PATH_MAX];
        if (!::realpath(chosen.constData(), resolved))
            throw cannotCreate(fileName_, errno);
        target_ = resolved;
    }
    refuseToReplace(st);
    replacing_ = true;
    old_ = st;
}

void SafeSave::refuseToReplace(const struct stat &st) const
{
    if (S_ISDIR(st.st_mode))
        throw cannotCreate(fileName_, notRegularFileReason(st.st_mode));
    if (!S_ISREG(st.st_mode))
        throw cannotWrite(fileName_, notRegularFileReason(st.st_mode) + QStringLiteral("; он не изменён"));
    const QString table = workingTableFileOf(tableFolder_, st);
    if (!table.isEmpty())
        throw cannotWrite(fileName_, QStringLiteral("это рабочая таблица программы (%1); "
                                                    "сохраните список каналов под другим именем")
                                         .arg(table));
    // A file its owner made read-only is not replaced behind their back,
    // as writing to it in place would not be allowed either.
    if (::access(target_.constData(), W_OK) != 0 && errno == EACCES)
        throw cannotCreate(fileName_, EACCES);
}

void SafeSave::openFolder()
{
    folder_ = QFile::encodeName(QFileInfo(QFile::decodeName(target_)).absolutePath());
    const int folderFd = fileCalls().open(folder_.constData(), O_RDONLY | O_DIRECTORY, 0);
    if (folderFd < 0) {
        // A folder one may write to but not read: the new name could be
        // made, but not made durable (only an opened folder is synced).
        if (errno == EACCES && ::access(folder_.constData(), W_OK | X_OK) == 0)
            throw cannotCreate(fileName_,
                               QStringLiteral("в папке %1 нет права на чтение, а без него запись файла в "
                                              "папке не подтвердить на диске; добавьте это право или "
                                              "сохраните список в другую папку")
                                   .arg(nativePath(QFile::decodeName(folder_))),
                               EACCES);
        throw cannotCreate(fileName_, errno);
    }
    folderFd_.reset(folderFd);
    // The replaced file is kept as "<name>.bak": where that name is longer
    // than the folder allows, the save would fail at its very end.
    if (replacing_) {
        const QByteArray backup = QFile::encodeName(QFileInfo(backupName(QFile::decodeName(target_))).fileName());
        if (backup.size() > nameMax())
            throw cannotWrite(fileName_,
                              QStringLiteral("имя резервной копии %1 длиннее, чем позволяет файловая система "
                                             "(%2 байт), а без неё файл не заменяется; сохраните список под "
                                             "более коротким именем")
                                  .arg(QFile::decodeName(backup))
                                  .arg(nameMax()));
    }
}

void SafeSave::openTemp()
{
    FileCalls &calls = fileCalls();
    // An unnamed temporary file leaves nothing behind if the process dies;
    // where the file system has none, a new name beside the target.
    int fd = -1;
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd = calls.open(folder_.constData(), O_TMPFILE | O_WRONLY, 0666);
        if (fd < 0 && !tmpfileUnsupported(errno))
            throw cannotCreate(fileName_, errno);
        tempIsUnnamed_ = fd >= 0;
    }
    for (int attempt = 0; fd < 0; ++attempt) {
        const QByteArray name = uniqueName("new");
        fd = calls.open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0)
            tempName_ = name;
        else if (errno != EEXIST || attempt == 100)
            throw cannotCreate(fileName_, errno);
    }
    temp_.reset(fd);
}

// The saved file keeps the replaced file's owner and group where this
// process may give them, and its mode.
void SafeSave::takeOwnerAndMode()
{
    FileCalls &calls = fileCalls();
    const int fd = temp_.get();
    struct stat mine {};
    if (calls.fstat(fd, &mine) != 0)
        fail(errno);
    if (mine.st_uid != old_.st_uid || mine.st_gid != old_.st_gid) {
        // Not allowed to give the owner (not root), the group may still
        // be one of ours.
        if (calls.fchown(fd, old_.st_uid, old_.st_gid) != 0) {
            if (errno != EPERM)
                fail(errno);
            if (mine.st_gid != old_.st_gid && calls.fchown(fd, uid_t(-1), old_.st_gid) != 0 && errno != EPERM)
                fail(errno);
        }
    }
    if (calls.fchmod(fd, old_.st_mode & 07777) != 0)
        fail(errno);
}

SafeSave::~SafeSave()
{
    if (!committed_)
        discard();
}

void SafeSave::fail(int code, const QString &about)
{
    discard();
    throw cannotWrite(about.isEmpty() ? fileName_ : about, store::reasonForErrno(code), code);
}

QByteArray SafeSave::uniqueName(const char *tag) const
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // "<name>.new~abc123" beside the target, the name cut short (at a
    // character's start) where the whole would be longer than the folder
    // allows: every name the system accepts can be saved.
    QByteArray suffix = QByteArray(".") + tag + '~';
    for (int i = 0; i < 6; ++i)
        suffix += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    const qsizetype slash = target_.lastIndexOf('/');
    QByteArray base = target_.mid(slash + 1);
    const qsizetype room = nameMax() - suffix.size();
    if (base.size() > room) {
        base.truncate(std::max<qsizetype>(room, 0));
        while (!base.isEmpty() && (uchar(target_.at(slash + 1 + base.size())) & 0xC0) == 0x80)
            base.chop(1);
    }
    return target_.left(slash + 1) + base + suffix;
}

qsizetype SafeSave::nameMax() const
{
    const long max = folderFd_.valid() ? ::fpathconf(folderFd_.get(), _PC_NAME_MAX) : -1;
    return max > 0 ? qsizetype(max) : qsizetype(NAME_MAX);
}

void SafeSave::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const std::size_t room = bufferSize_ - std::size_t(buffer_.size());
        const std::size_t part = std::min(room, size);
        buffer_.append(data, qsizetype(part));
        data += part;
        size -= part;
        if (std::size_t(buffer_.size()) == bufferSize_)
            flushBuffer();
    }
}

void SafeSave::flushBuffer()
{
    const char *data = buffer_.constData();
    std::size_t left = std::size_t(buffer_.size());
    while (left > 0) {
        const ssize_t n = fileCalls().write(temp_.get(), data, left);
        if (n < 0)
            fail(errno);
        if (n == 0)
            fail(EIO);
        data += n;
        left -= std::size_t(n);
    }
    buffer_.clear();
}

int SafeSave::copyTarget(const QByteArray &to)
{
    FileCalls &calls = fileCalls();
    FileDescriptor from(calls.open(target_.constData(), O_RDONLY | O_NOCTTY, 0));
    if (!from.valid())
        return errno;
    FileDescriptor copy(calls.open(to.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (!copy.valid())
        return errno;
    backupTemp_ = to;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = calls.read(from.get(), chunk.data(), std::size_t(chunk.size()));
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = calls.write(copy.get(), chunk.constData() + done, std::size_t(n - done));
            if (w < 0)
                return errno;
            if (w == 0)
                return EIO;
            done += w;
        }
    }
    if (calls.fchmod(copy.get(), old_.st_mode & 07777) != 0 || calls.fsync(copy.get()) != 0)
        return errno;
    return 0;
}

bool SafeSave::backupHoldsTargetsList()
{
    FileCalls &calls = fileCalls();
    const QString backupFile = backupName(QFile::decodeName(target_));
    const QByteArray backup = QFile::encodeName(backupFile);
    // A backup that is there but cannot be read or compared stops the
    // save before anything changes: replacing it unseen could drop the
    // receiver's own list, which it may be the last copy of.
    auto failed = [&](int code) -> bool {
        discard();
        throw cannotWrite(fileName_,
                          QStringLiteral("прежнюю резервную копию %1 не удаётся прочитать (%2), а заменить её, не "
                                         "проверив, нельзя: в ней может быть единственная копия прежнего списка. "
                                         "Файл не изменён; дайте права на чтение копии, уберите её или сохраните "
                                         "список под другим именем")
                              .arg(nativePath(backupFile), store::reasonForErrno(code)),
                          code);
    };
    struct stat st {};
    if (calls.lstat(backup.constData(), &st) != 0)
        return errno == ENOENT ? false : failed(errno);
    // A link, a folder or anything but a plain file is replaced as before;
    // so is a working table file under that name, which is not even opened
    // (closing a descriptor of it would drop the engine's locks on it).
    if (!S_ISREG(st.st_mode) || !workingTableFileOf(tableFolder_, st).isEmpty())
        return false;
    FileDescriptor saved(calls.open(backup.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK, 0));
    if (!saved.valid())
        return failed(errno);
    // One of another length holds another list.
    if (st.st_size != old_.st_size)
        return false;
    FileDescriptor current(calls.open(target_.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK, 0));
    if (!current.valid())
        fail(errno);
    const ListComparison same = sameListButNumbers(saved.get(), current.get());
    if (same.failedBackup)
        return failed(same.error);
    if (same.error != 0)
        fail(same.error);
    return same.same && same.size == std::size_t(old_.st_size);
}

void SafeSave::makeBackupTemp()
{
    // The old file gets a second, temporary name: a hard link where the file
    // system has them, else a synced copy.
    FileCalls &calls = fileCalls();
    for (int attempt = 0;; ++attempt) {
        const QByteArray name = uniqueName("bak");
        if (calls.link(target_.constData(), name.constData()) == 0) {
            backupTemp_ = name;
            return;
        }
        if (errno == EEXIST && attempt < 100)
            continue;
        if (!linksUnsupported(errno))
            fail(errno);
        const int code = copyTarget(name);
        if (code == 0)
            return;
        if (code == EEXIST && backupTemp_.isEmpty() && attempt < 100)
            continue;
        fail(code);
    }
}

void SafeSave::commit()
{
    FileCalls &calls = fileCalls();
    flushBuffer();
    if (calls.fsync(temp_.get()) != 0)
        fail(errno);
    // The backup is kept when it already holds this list before numbering.
    const bool newBackup = replacing_ && !backupHoldsTargetsList();
    if (newBackup)
        makeBackupTemp();
    if (tempIsUnnamed_) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(temp_.get());
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = uniqueName("new");
            if (calls.link(self.constData(), name.constData()) == 0) {
                tempName_ = name;
                break;
            }
            if (errno != EEXIST || attempt == 100)
                fail(errno);
        }
    }
    if (calls.rename(tempName_.constData(), target_.constData()) != 0)
        fail(errno);
    tempName_.clear();
    if (newBackup) {
        const QByteArray backup = QFile::encodeName(backupName(QFile::decodeName(target_)));
        if (calls.rename(backupTemp_.constData(), backup.constData()) != 0) {
            const int code = errno;
            // The new file is in place but its backup is not: put the old
            // file back, so that a failed save changes nothing.
            // Should that fail too, the old file keeps its temporary name
            // rather than being removed.
            calls.rename(backupTemp_.constData(), target_.constData());
            backupTemp_.clear();
            fail(code, QFile::decodeName(backup));
        }
        backupTemp_.clear();
    }
    committed_ = true;
    temp_.reset();
    // A rename is durable only once its folder is synced.
    if (calls.fsync(folderFd_.get()) != 0) {
        const int code = errno;
        throw FileError(QStringLiteral("Файл %1 сохранён, но система не подтвердила его запись на диск: %2")
                            .arg(nativePath(fileName_), store::reasonForErrno(code)),
                        fileName_, code);
    }
}

void SafeSave::discard() noexcept
{
    FileCalls &calls = fileCalls();
    temp_.reset();
    if (!tempName_.isEmpty())
        calls.unlink(tempName_.constData());
    if (!backupTemp_.isEmpty())
        calls.unlink(backupTemp_.constData());
    tempName_.clear();
    backupTemp_.clear();
}

} // namespace ops
