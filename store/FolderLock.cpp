/*
 * Takes the lock on the folder of the working tables and turns each refusal into a message for the
 * user. The platform call gives one of four results, and a switch sorts them: two return quietly,
 * a failed attempt throws with the system's reason, and a lock held elsewhere goes on to the code
 * after the switch. There the details of the holder, filled in by the same call, choose between
 * two messages.
 */
#include "store/FolderLock.h"

#include "platform/NativeName.h"
#include "store/Error.h"
#include "store/Reasons.h"

#include <QDir>

namespace store {

void FolderLock::acquire(const QString &folder)
{
    int error = 0;
    platform::LockHolder holder;
    switch (lock_.acquire(platform::nativeName(folder), error, holder)) {
    case platform::FolderLock::Result::Taken:
    case platform::FolderLock::Result::Unsupported: // a file system without locks: work as before
        return;
    case platform::FolderLock::Result::Failed:
        // Unlocked, two processes would meet midway in the tables.
        throw Error(QStringLiteral("Папку рабочих таблиц %1 не удаётся открыть, чтобы закрепить её за этой "
                                   "программой: %2. Рабочие таблицы не открыты; дайте себе права на чтение "
                                   "этой папки или запустите программу из другой папки")
                        .arg(QDir::toNativeSeparators(folder), reasonForErrno(error)));
    case platform::FolderLock::Result::HeldByOther:
        break;
    }
    const QString process = QString::fromStdString(holder.process);
    const QString name = platform::fromNativeName(holder.name);
    // The name may be empty and is then left out with its comma: "(процесс 12)" instead of "(name,
    // процесс 12)". All arguments go into one arg() call, so a "%1" inside a folder name is not
    // replaced in turn.
    if (!holder.thisProgram)
        throw Error(QStringLiteral("Папку рабочих таблиц %1 сейчас держит другая программа (%2процесс %3). "
                                   "Закройте её и повторите, или запустите программу из другой папки")
                        .arg(QDir::toNativeSeparators(folder), name.isEmpty() ? QString() : name + QStringLiteral(", "),
                             process));
    throw Error(QStringLiteral("Рабочие таблицы в папке %1 сейчас использует другая копия этой "
                               "программы%2: другое окно или команда. Закройте её и повторите, "
                               "или запустите программу из другой папки")
                    .arg(QDir::toNativeSeparators(folder),
                         process.isEmpty() ? QString() : QStringLiteral(" (процесс %1)").arg(process)));
}

} // namespace store
