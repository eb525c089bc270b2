#include "store/TableRepair.h"

#include "store/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace store {

QString setAside(const QString &folder, const QString &fileName, const QString &owner)
{
    const QDir dir(folder);
    const QString base =
        fileName + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString reason;
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(dir.filePath(name)) || QFileInfo::exists(dir.filePath(name + QStringLiteral("-journal"))))
            continue;
        QFile file(dir.filePath(fileName));
        // QFile::rename never replaces an existing file.
        if (!file.rename(dir.filePath(name))) {
            if (QFileInfo::exists(dir.filePath(name)))
                continue; // taken meanwhile
            reason = file.errorString();
            break;
        }
        const QString journal = dir.filePath(fileName + QStringLiteral("-journal"));
        if (QFileInfo::exists(journal))
            QFile::rename(journal, dir.filePath(name + QStringLiteral("-journal")));
        return name;
    }
    throw Error(QStringLiteral("%1: не удалось отложить повреждённый файл %2: %3")
                    .arg(owner, QDir::toNativeSeparators(dir.filePath(fileName)), reason));
}

QStringList leftoverSuperJournals(const QString &folder, const QString &mainFile)
{
    const QDir dir(folder);
    const QRegularExpression pattern(QStringLiteral("^%1-mj[0-9A-F]{9}$").arg(QRegularExpression::escape(mainFile)));
    QStringList candidates;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (pattern.match(name).hasMatch())
            candidates << name;
    if (candidates.isEmpty())
        return {};
    // A journal that is part of a two-file commit ends with the full path
    // of its super-journal.
    QStringList leftover;
    const QStringList journals = dir.entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &candidate : candidates) {
        bool named = false;
        for (const QString &journal : journals) {
            QFile file(dir.filePath(journal));
            if (!file.open(QIODevice::ReadOnly) || file.readAll().contains(candidate.toUtf8())) {
                named = true; // unreadable: keep the super-journal to be safe
                break;
            }
        }
        if (!named)
            leftover << dir.filePath(candidate);
    }
    return leftover;
}

} // namespace store
