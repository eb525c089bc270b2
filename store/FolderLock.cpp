#include "store/FolderLock.h"

#include "store/Error.h"
#include "store/Reasons.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace store {

namespace {

// The process holding an flock on the folder `st`, from the system's list
// of locks (lines "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the
// device in hex); empty when it cannot be told.
QString holderOf(const struct stat &st)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray device = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
                              + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':'
                              + QByteArray::number(qulonglong(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == device) {
            bool ok = false;
            const long pid = fields[4].toLong(&ok);
            if (ok && pid > 0 && pid != long(::getpid()))
                return QString::number(pid);
        }
    }
    return QString();
}

// Whether process `pid` runs this very program; its name when it runs
// another ("flock", say), empty when that cannot be told.
bool runsThisProgram(const QString &pid, QString &name)
{
    struct stat self {
    }, other{};
    const QByteArray exe = "/proc/" + pid.toLatin1() + "/exe";
    if (::stat("/proc/self/exe", &self) == 0 && ::stat(exe.constData(), &other) == 0)
        if (self.st_dev == other.st_dev && self.st_ino == other.st_ino)
            return true;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        name = QString::fromLocal8Bit(comm.readAll().trimmed());
    QFile own(QStringLiteral("/proc/self/comm"));
    return own.open(QIODevice::ReadOnly) && !name.isEmpty() && own.readAll().trimmed() == name.toLocal8Bit();
}

} // namespace

void FolderLock::acquire(const QString &folder)
{
    if (fd_ >= 0)
        return;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Unlocked, two processes would meet midway in the tables.
        const int error = errno;
        throw Error(QStringLiteral("Папку рабочих таблиц %1 не удаётся открыть, чтобы закрепить её за этой "
                                   "программой: %2. Рабочие таблицы не открыты; дайте себе права на чтение "
                                   "этой папки или запустите программу из другой папки")
                        .arg(QDir::toNativeSeparators(folder), reasonForErrno(error)));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        struct stat st {};
        const QString holder = ::fstat(fd, &st) == 0 ? holderOf(st) : QString();
        ::close(fd);
        if (error != EWOULDBLOCK)
            return; // a file system without locks: work as before
        QString name;
        if (!holder.isEmpty() && !runsThisProgram(holder, name))
            throw Error(QStringLiteral("Папку рабочих таблиц %1 сейчас держит другая программа (%2процесс %3). "
                                       "Закройте её и повторите, или запустите программу из другой папки")
                            .arg(QDir::toNativeSeparators(folder),
                                 name.isEmpty() ? QString() : name + QStringLiteral(", "), holder));
        throw Error(QStringLiteral("Рабочие таблицы в папке %1 сейчас использует другая копия этой "
                                   "программы%2: другое окно или команда. Закройте её и повторите, "
                                   "или запустите программу из другой папки")
                        .arg(QDir::toNativeSeparators(folder),
                             holder.isEmpty() ? QString() : QStringLiteral(" (процесс %1)").arg(holder)));
    }
    fd_ = fd;
}

void FolderLock::release()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

} // namespace store
