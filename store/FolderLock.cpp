#include "store/FolderLock.h"

#include "store/Error.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// The process id the holder wrote into the lock file, for the message.
QString holderOf(int fd)
{
    char text[FolderLock::kMaxContent + 1] = {};
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return QString();
    bool ok = false;
    const long pid = QByteArray(text, int(got)).trimmed().toLong(&ok);
    return ok && pid > 0 ? QString::number(pid) : QString();
}

} // namespace

void FolderLock::acquire(const QString &folder)
{
    if (fd_ >= 0)
        return;
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    const QByteArray native = QFile::encodeName(path);
    // The file may have been removed by its holder between open() and
    // flock(): then the lock is on a file nobody else will open, and the
    // loop tries again with the file now at the path.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return; // no lock where nothing can be written
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const QString holder = holderOf(fd);
            ::close(fd);
            if (error != EWOULDBLOCK)
                return; // a file system without locks: work as before
            throw Error(QStringLiteral("Рабочие таблицы в папке %1 сейчас использует другая копия этой "
                                       "программы%2: другое окно или команда. Закройте её и повторите, "
                                       "или запустите программу из другой папки")
                            .arg(QDir::toNativeSeparators(folder),
                                 holder.isEmpty() ? QString() : QStringLiteral(" (процесс %1)").arg(holder)));
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(native.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            // A file of that name with more in it than a process id is not
            // one of ours (a user may have saved something under it): it
            // serves as the lock all the same, but is neither written nor
            // removed.
            owned_ = held.st_size <= kMaxContent;
            if (owned_) {
                const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
                if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
                    // The pid only improves the other process's message.
                }
            }
            fd_ = fd;
            path_ = path;
            return;
        }
        ::close(fd);
    }
}

void FolderLock::release()
{
    if (fd_ < 0)
        return;
    // Removed while still locked, so that nobody takes a lock on a file
    // that is about to go; only if the name still leads to this file (a
    // file saved under that name meanwhile is the user's).
    const QByteArray native = QFile::encodeName(path_);
    struct stat held {}, named {};
    if (owned_ && ::fstat(fd_, &held) == 0 && ::stat(native.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino)
        ::unlink(native.constData());
    ::close(fd_);
    fd_ = -1;
}

} // namespace store
