#include "operations/SafeSave.h"

#include "chlist/Layout.h"
#include "operations/FileError.h"
#include "operations/ListFile.h"
#include "platform/NativeName.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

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

// Errors of a hard link that mean the file system has no hard links, as opposed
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
std::int64_t readFully(platform::Handle fd, char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t n = platform::files().read(fd, data + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

// Whether bytes `a` and `b`, at `offset` in their files, differ only in
// the channel number fields of the records. The bytes between number fields
// are compared a span at a time.
bool onlyNumbersDiffer(const char *a, const char *b, std::size_t size, std::size_t offset)
{
    std::size_t i = 0;
    while (i < size) {
        const std::size_t at = offset + i;
        std::size_t spanEnd = chlist::kHeaderSize; // in the file
        if (at >= chlist::kHeaderSize) {
            const std::size_t inRecord = (at - chlist::kHeaderSize) % chlist::kRecordSize;
            if (inRecord == chlist::kRecordChNo || inRecord == chlist::kRecordChNo + 1) {
                ++i; // a byte of the number
                continue;
            }
            spanEnd = at - inRecord + (inRecord < chlist::kRecordChNo ? chlist::kRecordChNo : chlist::kRecordSize);
        }
        const std::size_t end = std::min(spanEnd - offset, size);
        if (std::memcmp(a + i, b + i, end - i) != 0)
            return false;
        i = end;
    }
    return true;
}

} // namespace

SafeSave::ListComparison SafeSave::sameListButNumbers(platform::Handle backup, platform::Handle current)
{
    // Read in whole records, so that each chunk after the header starts at
    // a record's first byte.
    const std::size_t chunk = chlist::kRecordSize * 128;
    QByteArray a(qsizetype(chunk), Qt::Uninitialized), b(qsizetype(chunk), Qt::Uninitialized);
    ListComparison result;
    for (std::size_t want = chlist::kHeaderSize;; want = chunk) {
        const std::int64_t na = readFully(backup, a.data(), want);
        if (na < 0)
            return {false, 0, errno, true};
        const std::int64_t nb = readFully(current, b.data(), want);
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
    platform::FileSystem &calls = platform::files();
    const QByteArray chosen = platform::encodeName(fileName_);
    platform::FileInfo st;
    if (calls.linkInfoOf(chosen.toStdString(), st) != 0) {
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
    if (st.kind == platform::Kind::Link) {
        // A link stays a link: the file it points to is the one replaced.
        if (calls.infoOf(chosen.toStdString(), st) != 0) {
            if (errno == ENOENT)
                throw cannotWrite(fileName_, QStringLiteral("ссылка указывает на несуществующий файл"));
            throw cannotCreate(fileName_, errno);
        }
        std::string resolved;
        if (platform::systemFiles().resolve(chosen.toStdString(), resolved) != 0)
            throw cannotCreate(fileName_, errno);
        target_ = QByteArray::fromStdString(resolved);
    }
    refuseToReplace(st);
    replacing_ = true;
    old_ = st;
}

void SafeSave::refuseToReplace(const platform::FileInfo &file) const
{
    if (file.kind == platform::Kind::Folder)
        throw cannotCreate(fileName_, notRegularFileReason(file.kind));
    if (file.kind != platform::Kind::Regular)
        throw cannotWrite(fileName_, notRegularFileReason(file.kind) + QStringLiteral("; он не изменён"));
    const QString table = workingTableFileOf(tableFolder_, file);
    if (!table.isEmpty())
        throw cannotWrite(fileName_, QStringLiteral("это рабочая таблица программы (%1); "
                                                    "сохраните список каналов под другим именем")
                                         .arg(table));
    // A file its owner made read-only is not replaced behind their back,
    // as writing to it in place would not be allowed either.
    if (platform::systemFiles().writeAccess(target_.toStdString(), false) == EACCES)
        throw cannotCreate(fileName_, EACCES);
}

void SafeSave::openFolder()
{
    folder_ = platform::encodeName(QFileInfo(platform::decodeName(target_)).absolutePath());
    const platform::Handle folderFd = platform::files().openFolder(folder_.toStdString());
    if (folderFd == platform::kNoHandle) {
        // A folder one may write to but not read: the new name could be
        // made, but not made durable (only an opened folder is synced).
        if (errno == EACCES && platform::systemFiles().writeAccess(folder_.toStdString(), true) == 0)
            throw cannotCreate(fileName_,
                               QStringLiteral("в папке %1 нет права на чтение, а без него запись файла в "
                                              "папке не подтвердить на диске; добавьте это право или "
                                              "сохраните список в другую папку")
                                   .arg(nativePath(platform::decodeName(folder_))),
                               EACCES);
        throw cannotCreate(fileName_, errno);
    }
    folderFd_.reset(folderFd);
    // The replaced file is kept as "<name>.bak": where that name is longer
    // than the folder allows, the save would fail at its very end.
    if (replacing_) {
        const QByteArray backup = platform::encodeName(QFileInfo(backupName(platform::decodeName(target_))).fileName());
        if (backup.size() > nameMax())
            throw cannotWrite(fileName_,
                              QStringLiteral("имя резервной копии %1 длиннее, чем позволяет файловая система "
                                             "(%2 байт), а без неё файл не заменяется; сохраните список под "
                                             "более коротким именем")
                                  .arg(platform::decodeName(backup))
                                  .arg(nameMax()));
    }
}

void SafeSave::openTemp()
{
    platform::FileSystem &calls = platform::files();
    // An unnamed temporary file leaves nothing behind if the process dies;
    // where the system has none, a new name beside the target.
    platform::Handle fd = calls.createUnnamed(folder_.toStdString());
    if (fd == platform::kNoHandle && !tmpfileUnsupported(errno))
        throw cannotCreate(fileName_, errno);
    tempIsUnnamed_ = fd != platform::kNoHandle;
    for (int attempt = 0; fd == platform::kNoHandle; ++attempt) {
        const QByteArray name = uniqueName("new");
        fd = calls.createNew(name.toStdString(), 0666);
        if (fd != platform::kNoHandle)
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
    platform::FileSystem &calls = platform::files();
    const platform::Handle fd = temp_.get();
    platform::FileInfo mine;
    if (calls.infoOfOpen(fd, mine) != 0)
        fail(errno);
    if (mine.owner != old_.owner || mine.group != old_.group) {
        // Not allowed to give the owner (not root), the group may still
        // be one of ours.
        if (calls.setOwner(fd, old_.owner, old_.group) != 0) {
            if (errno != EPERM)
                fail(errno);
            if (mine.group != old_.group && calls.setOwner(fd, platform::kSameOwner, old_.group) != 0 && errno != EPERM)
                fail(errno);
        }
    }
    if (calls.setPermissions(fd, old_.permissions) != 0)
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
    return qsizetype(platform::systemFiles().longestName(folderFd_.get()));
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
        const std::int64_t n = platform::files().write(temp_.get(), data, left);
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
    platform::FileSystem &calls = platform::files();
    platform::OpenFile from(calls.openForReading(target_.toStdString(), true, true));
    if (!from.valid())
        return errno;
    platform::OpenFile copy(calls.createNew(to.toStdString(), 0600));
    if (!copy.valid())
        return errno;
    backupTemp_ = to;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const std::int64_t n = calls.read(from.get(), chunk.data(), std::size_t(chunk.size()));
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        for (std::int64_t done = 0; done < n;) {
            const std::int64_t w = calls.write(copy.get(), chunk.constData() + done, std::size_t(n - done));
            if (w < 0)
                return errno;
            if (w == 0)
                return EIO;
            done += w;
        }
    }
    if (calls.setPermissions(copy.get(), old_.permissions) != 0 || calls.sync(copy.get()) != 0)
        return errno;
    return 0;
}

bool SafeSave::backupHoldsTargetsList()
{
    platform::FileSystem &calls = platform::files();
    const QString backupFile = backupName(platform::decodeName(target_));
    const QByteArray backup = platform::encodeName(backupFile);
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
    platform::FileInfo st;
    if (calls.linkInfoOf(backup.toStdString(), st) != 0)
        return errno == ENOENT ? false : failed(errno);
    // A link, a folder or anything but a plain file is replaced as before;
    // so is a working table file under that name, which is not even opened
    // (closing a descriptor of it would drop the engine's locks on it).
    if (st.kind != platform::Kind::Regular || !workingTableFileOf(tableFolder_, st).isEmpty())
        return false;
    platform::OpenFile saved(calls.openForReading(backup.toStdString(), true, false));
    if (!saved.valid())
        return failed(errno);
    // One of another length holds another list.
    if (st.size != old_.size)
        return false;
    platform::OpenFile current(calls.openForReading(target_.toStdString(), true, false));
    if (!current.valid())
        fail(errno);
    const ListComparison same = sameListButNumbers(saved.get(), current.get());
    if (same.failedBackup)
        return failed(same.error);
    if (same.error != 0)
        fail(same.error);
    return same.same && same.size == std::size_t(old_.size);
}

void SafeSave::makeBackupTemp()
{
    // The old file gets a second, temporary name: a hard link where the file
    // system has them, else a synced copy.
    platform::FileSystem &calls = platform::files();
    for (int attempt = 0;; ++attempt) {
        const QByteArray name = uniqueName("bak");
        if (calls.link(target_.toStdString(), name.toStdString()) == 0) {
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
    platform::FileSystem &calls = platform::files();
    flushBuffer();
    if (calls.sync(temp_.get()) != 0)
        fail(errno);
    // The backup is kept when it already holds this list before numbering.
    const bool newBackup = replacing_ && !backupHoldsTargetsList();
    if (newBackup)
        makeBackupTemp();
    if (tempIsUnnamed_) {
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = uniqueName("new");
            if (calls.nameUnnamed(temp_.get(), name.toStdString()) == 0) {
                tempName_ = name;
                break;
            }
            if (errno != EEXIST || attempt == 100)
                fail(errno);
        }
    }
    if (calls.replace(tempName_.toStdString(), target_.toStdString()) != 0)
        fail(errno);
    tempName_.clear();
    if (newBackup) {
        const QByteArray backup = platform::encodeName(backupName(platform::decodeName(target_)));
        if (calls.replace(backupTemp_.toStdString(), backup.toStdString()) != 0) {
            const int code = errno;
            // The new file is in place but its backup is not: put the old
            // file back, so that a failed save changes nothing.
            // Should that fail too, the old file keeps its temporary name
            // rather than being removed.
            calls.replace(backupTemp_.toStdString(), target_.toStdString());
            backupTemp_.clear();
            fail(code, platform::decodeName(backup));
        }
        backupTemp_.clear();
    }
    committed_ = true;
    temp_.reset();
    // A rename is durable only once its folder is synced.
    if (calls.syncFolder(folderFd_.get()) != 0) {
        const int code = errno;
        throw FileError(QStringLiteral("Файл %1 сохранён, но система не подтвердила его запись на диск: %2")
                            .arg(nativePath(fileName_), store::reasonForErrno(code)),
                        fileName_, code);
    }
}

void SafeSave::discard() noexcept
{
    platform::FileSystem &calls = platform::files();
    temp_.reset();
    if (!tempName_.isEmpty())
        calls.remove(tempName_.toStdString());
    if (!backupTemp_.isEmpty())
        calls.remove(backupTemp_.toStdString());
    tempName_.clear();
    backupTemp_.clear();
}

} // namespace ops
