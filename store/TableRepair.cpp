#include "store/TableRepair.h"

#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "store/Error.h"
#include "store/Reasons.h"
#include "store/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <map>
#include <utility>

namespace store {

namespace {

bool present(const QString &path)
{
    platform::FileInfo info;
    return platform::systemFiles().linkInfoOf(platform::nativeName(path), info) == 0;
}

// Renames `from` to `to` unless `to` exists: a link is renamed itself, not
// what it points to. Returns 0 or the error code of the failure.
int renameNoReplace(const QString &from, const QString &to)
{
    return platform::systemFiles().renameNoReplace(platform::nativeName(from), platform::nativeName(to)) == 0 ? 0
                                                                                                              : errno;
}

// Renames back what could not stay renamed, as well as it goes.
void renameBack(const QString &from, const QString &to)
{
    platform::systemFiles().replace(platform::nativeName(from), platform::nativeName(to));
}

// The set-aside copies of `fileName` in `dir` (each with the files beside
// it), by the time and number in their names, the newest first.
using SetAsides = std::map<std::pair<QString, int>, QStringList, std::greater<>>;
SetAsides setAsideCopies(const QDir &dir, const QString &fileName)
{
    const QRegularExpression pattern(QStringLiteral("^%1\\.damaged-(\\d{8}-\\d{6})(?:-(\\d{1,3}))?(?:%2)?$")
                                         .arg(QRegularExpression::escape(fileName), kCompanionSuffixes.join(u'|')));
    SetAsides copies;
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            copies[{match.captured(1), match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()}] << name;
    }
    return copies;
}

// Keeps `newest`, the copy just made, and the newest other set-aside
// copies of `fileName` up to kKeptSetAsides in all, and removes the older
// ones, so that a folder whose tables are set aside again and again
// (another user's files, a shell that keeps adding what the program
// refuses) does not fill up. Only names setAside() gives are removed; a
// folder among them stays.
void removeOldSetAsides(const QDir &dir, const QString &fileName, const QString &newest)
{
    constexpr int kKeptSetAsides = 3;
    // The copy just made is one of those kept, whatever the names of the
    // others say (a clock set back, copies from elsewhere).
    int kept = 1;
    for (const auto &[when, names] : setAsideCopies(dir, fileName)) {
        if (names.contains(newest) || ++kept <= kKeptSetAsides)
            continue;
        for (const QString &name : names)
            platform::systemFiles().remove(platform::nativeName(dir.filePath(name)));
    }
}

} // namespace

QString setAside(const QString &folder, const QString &fileName, const QString &owner)
{
    const QDir dir(folder);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = fileName + QStringLiteral(".damaged-") + now;
    // Numbered after every copy of the same second, so that the number
    // orders them even where an older one has been removed.
    int first = 1;
    for (const auto &[when, names] : setAsideCopies(dir, fileName))
        if (when.first == now) {
            first = when.second + 1;
            break;
        }
    QString reason;
    for (int n = first; n < 1000; ++n) {
        const QString name = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        bool taken = present(dir.filePath(name));
        for (const QString &companion : kCompanionSuffixes)
            taken = taken || present(dir.filePath(name + companion));
        if (taken)
            continue;
        // The file itself may be missing where only its journal was bad.
        if (present(dir.filePath(fileName))) {
            const int code = renameNoReplace(dir.filePath(fileName), dir.filePath(name));
            if (code == EEXIST)
                continue; // taken meanwhile
            if (code != 0) {
                reason = reasonForErrno(code);
                break;
            }
        }
        // Its journals go with it, so that the two stay a pair. One that
        // cannot follow puts the file back: left beside a fresh file it
        // would be lost (SQLite deletes a log beside an empty file).
        QStringList moved;
        int failed = 0;
        for (const QString &companion : kCompanionSuffixes) {
            if (!present(dir.filePath(fileName + companion)))
                continue;
            failed = renameNoReplace(dir.filePath(fileName + companion), dir.filePath(name + companion));
            if (failed != 0)
                break;
            moved << companion;
        }
        if (failed == 0) {
            removeOldSetAsides(dir, fileName, name);
            return name;
        }
        for (const QString &companion : std::as_const(moved))
            renameBack(dir.filePath(name + companion), dir.filePath(fileName + companion));
        if (present(dir.filePath(name)))
            renameBack(dir.filePath(name), dir.filePath(fileName));
        reason = reasonForErrno(failed);
        break;
    }
    throw Error(QStringLiteral("%1: не удалось отложить повреждённый файл %2: %3")
                    .arg(owner, QDir::toNativeSeparators(dir.filePath(fileName)), reason));
}

} // namespace store
