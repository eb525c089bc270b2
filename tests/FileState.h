#pragma once
// What a folder holds, byte for byte, and system-call layers for the
// channel list file that fail on purpose or keep track of what a power cut
// would leave.

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <cerrno>
#include <functional>
#include <map>
#include <sqlite3.h>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace filestate {

// Every entry of a folder (hidden ones too) with its kind and content:
// a regular file's bytes, a link's target.
using Snapshot = QMap<QString, QByteArray>;

inline QByteArray describe(const QString &path)
{
#ifdef _WIN32
    // Windows has links (and junctions), folders and files.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return "missing";
    if (info.isSymLink() || info.isJunction())
        return "link to " + QFile::encodeName(info.symLinkTarget());
    if (info.isDir())
        return "folder";
#else
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISSOCK(st.st_mode))
        return "socket";
    if (!S_ISREG(st.st_mode))
        return "device";
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    return "file " + file.readAll();
}

inline Snapshot snapshot(const QString &folder)
{
    Snapshot result;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        result.insert(name, describe(dir.filePath(name)));
    return result;
}

// Row counts of both working tables in `folder`, read straight from the
// files: "satellites channels ".
// What one query gives on one table file: the number of rows and a digest
// of every column of every row, each followed by a space; "error " when the
// file cannot be read.
inline QString queryTable(const QString &folder, const char *file, const char *sql)
{
    QString result = QStringLiteral("error ");
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(QDir(folder).filePath(QString::fromLatin1(file)).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        QCryptographicHash digest(QCryptographicHash::Sha1);
        qint64 rows = 0;
        int step;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const int type = sqlite3_column_type(stmt, c);
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, c));
                digest.addData(QByteArray::number(type) + ':' + QByteArray::number(sqlite3_column_bytes(stmt, c))
                               + ':');
                digest.addData(QByteArrayView(bytes, sqlite3_column_bytes(stmt, c)));
            }
        }
        if (step == SQLITE_DONE)
            result = QStringLiteral("%1:%2 ").arg(rows).arg(QString::fromLatin1(digest.result().toHex().left(12)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

inline QString tableRows(const QString &folder)
{
    QString result;
    for (const QString &part : {queryTable(folder, "SATNAME.db", "SELECT ID FROM SATNAME"),
                                queryTable(folder, "CHBASE.DB", "SELECT ID FROM CHBASE")})
        result += part.section(QLatin1Char(':'), 0, 0).trimmed() + QLatin1Char(' ');
    return result;
}

// Every field of every row of both tables, the channel records included:
// two folders whose tables differ in any value differ here.
inline QString tableContent(const QString &folder)
{
    return queryTable(folder, "SATNAME.db", "SELECT ID, SatName, SatNo FROM SATNAME ORDER BY ID")
           + queryTable(folder, "CHBASE.DB",
                        "SELECT ID, Stat, SatNo, ChNo, ChName, Data FROM CHBASE JOIN CHDATA USING (ID) ORDER BY ID");
}

// Names that differ between two snapshots, for failure messages.
inline std::string differences(const Snapshot &actual, const Snapshot &expected)
{
    std::string out;
    QSet<QString> names;
    for (auto it = actual.begin(); it != actual.end(); ++it)
        names.insert(it.key());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        names.insert(it.key());
    for (const QString &name : names) {
        const QByteArray a = actual.value(name, "absent"), e = expected.value(name, "absent");
        if (a != e)
            out += name.toStdString() + ": " + a.left(12).toStdString() + "... (" + std::to_string(a.size())
                   + " bytes) instead of " + e.left(12).toStdString() + "... (" + std::to_string(e.size())
                   + " bytes); ";
    }
    return out;
}

// The real calls, except that the Nth call (counting every call but close)
// fails with `code` without doing anything, and with `persistent` every
// later one too. `failAt` 0 fails none. Where
// `noTmpfile` is set, unnamed temporary files are not supported; where
// `noLinks` is set, the file system has no hard links. Other layers can sit
// below.
class FailingCalls : public platform::FileSystem {
public:
    using Handle = platform::Handle;
    using FileInfo = platform::FileInfo;
    explicit FailingCalls(platform::FileSystem &below) : below_(below) {}

    long failAt = 0;
    bool persistent = false;
    int code = EIO;
    bool noTmpfile = false;
    bool noLinks = false;
    long calls = 0;         // counted so far
    std::string failedCall; // which one failed

    Handle openForReading(const std::string &path, bool followLinks, bool wait) override
    {
        return fault("open") ? platform::kNoHandle : below_.openForReading(path, followLinks, wait);
    }
    Handle openFolder(const std::string &path) override
    {
        return fault("open") ? platform::kNoHandle : below_.openFolder(path);
    }
    Handle createUnnamed(const std::string &folder) override
    {
        if (noTmpfile)
            return refuse(EOPNOTSUPP);
        return fault("open") ? platform::kNoHandle : below_.createUnnamed(folder);
    }
    Handle createNew(const std::string &path, std::uint32_t permissions) override
    {
        return fault("open") ? platform::kNoHandle : below_.createNew(path, permissions);
    }
    int close(Handle fd) override { return below_.close(fd); }
    int infoOf(const std::string &path, FileInfo &st) override { return fault("stat") ? -1 : below_.infoOf(path, st); }
    int linkInfoOf(const std::string &path, FileInfo &st) override
    {
        return fault("lstat") ? -1 : below_.linkInfoOf(path, st);
    }
    int infoOfOpen(Handle fd, FileInfo &st) override { return fault("fstat") ? -1 : below_.infoOfOpen(fd, st); }
    int setBlocking(Handle fd) override { return fault("fcntl") ? -1 : below_.setBlocking(fd); }
    std::int64_t read(Handle fd, void *buffer, std::size_t size) override
    {
        return fault("read") ? -1 : below_.read(fd, buffer, size);
    }
    std::int64_t write(Handle fd, const void *buffer, std::size_t size) override
    {
        return fault("write") ? -1 : below_.write(fd, buffer, size);
    }
    int sync(Handle fd) override { return fault("fsync") ? -1 : below_.sync(fd); }
    int syncFolder(Handle fd) override { return fault("fsync") ? -1 : below_.syncFolder(fd); }
    int setPermissions(Handle fd, std::uint32_t mode) override
    {
        return fault("fchmod") ? -1 : below_.setPermissions(fd, mode);
    }
    int setOwner(Handle fd, std::uint32_t owner, std::uint32_t group) override
    {
        return fault("fchown") ? -1 : below_.setOwner(fd, owner, group);
    }
    int link(const std::string &from, const std::string &to) override
    {
        if (noLinks)
            return refuse(EPERM);
        return fault("link") ? -1 : below_.link(from, to);
    }
    int nameUnnamed(Handle fd, const std::string &to) override
    {
        if (noLinks)
            return refuse(EPERM);
        return fault("link") ? -1 : below_.nameUnnamed(fd, to);
    }
    int replace(const std::string &from, const std::string &to) override
    {
        return fault("rename") ? -1 : below_.replace(from, to);
    }
    int remove(const std::string &path) override { return fault("unlink") ? -1 : below_.remove(path); }
    int freeSpace(const std::string &path, std::int64_t &bytes) override
    {
        return fault("statvfs") ? -1 : below_.freeSpace(path, bytes);
    }

private:
    bool fault(const char *call)
    {
        ++calls;
        if (calls != failAt && !(persistent && failAt > 0 && calls > failAt))
            return false;
        if (calls == failAt)
            failedCall = call;
        errno = code;
        return true;
    }
    static int refuse(int error)
    {
        errno = error;
        return -1;
    }

    platform::FileSystem &below_;
};

#ifndef _WIN32
// The real calls, keeping track of what of one folder has reached the
// disk: a file's content once the file is synced, the folder's names once
// the folder is synced. What a power cut would leave is the folder's synced
// names with their files' synced content. `atSync` runs before every sync
// call, as if the power went at that moment.
class DurableCalls : public platform::FileSystem {
public:
    explicit DurableCalls(const QString &folder) : folder_(folder)
    {
        // What is there at the start counts as on the disk.
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const ino_t ino = inode(dir.filePath(name));
            names_[name] = ino;
            content_[ino] = readPath(dir.filePath(name));
        }
    }

    std::function<void()> atSync;
    int syncPoints = 0;

    // The folder as a power cut now would leave it (regular files only).
    Snapshot afterPowerCut() const
    {
        Snapshot result;
        for (auto it = names_.begin(); it != names_.end(); ++it)
            result.insert(it->first, "file " + content_.value(it->second));
        return result;
    }

    int sync(platform::Handle fd) override { return synced(fd, false); }
    int syncFolder(platform::Handle fd) override { return synced(fd, true); }

private:
    int synced(platform::Handle fd, bool folder)
    {
        ++syncPoints;
        if (atSync)
            atSync();
        const int result = folder ? platform::FileSystem::syncFolder(fd) : platform::FileSystem::sync(fd);
        if (result != 0)
            return result;
        struct stat st {};
        ::fstat(int(fd), &st);
        if (S_ISDIR(st.st_mode)) {
            names_.clear();
            const QDir dir(folder_);
            for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
                names_[name] = inode(dir.filePath(name));
        } else {
            content_[st.st_ino] = readPath(QStringLiteral("/proc/self/fd/%1").arg(fd));
        }
        return 0;
    }

    static ino_t inode(const QString &path)
    {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_ino;
    }
    static QByteArray readPath(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString folder_;
    std::map<QString, ino_t> names_;
    QHash<ino_t, QByteArray> content_;
};
#endif

} // namespace filestate
