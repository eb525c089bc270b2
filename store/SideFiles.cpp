#include "store/SideFiles.h"

#include "platform/NativeName.h"
#include "platform/System.h"
#include "store/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace store {

namespace {

// A table file or a file beside it, opened without following a link and
// without waiting, closed at the end of the scope. Looks at the files
// beside the tables are no part of what the fault tests count: they go to
// the system's own calls.
class SideFile {
public:
    explicit SideFile(const QString &path)
        : handle_(platform::systemFiles().openForReading(platform::nativeName(path), false, false))
    {
    }
    ~SideFile()
    {
        if (valid())
            platform::systemFiles().close(handle_);
    }
    SideFile(const SideFile &) = delete;
    SideFile &operator=(const SideFile &) = delete;

    bool valid() const { return handle_ != platform::kNoHandle; }
    platform::Handle get() const { return handle_; }

private:
    platform::Handle handle_;
};

platform::FileSystem &calls()
{
    return platform::systemFiles();
}

// The super-journal a rollback journal names at its end, as SQLite reads it
// when it rolls the journal back: a name of `len` bytes, then `len` and a
// checksum of the name (big-endian), then the journal's magic. SQLite then
// deletes that file when no journal it lists still needs it. Empty when the
// journal names none (or is not there).
QString superJournalOf(const QString &journal)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    const SideFile file(journal);
    if (!file.valid())
        return QString();
    QByteArray name;
    platform::FileInfo st;
    unsigned char tail[16] = {};
    if (calls().infoOfOpen(file.get(), st) == 0 && st.size >= 16
        && calls().readAt(file.get(), tail, 16, st.size - 16) == 16 && std::memcmp(tail + 8, magic, 8) == 0) {
        const auto u32 = [](const unsigned char *b) {
            return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        };
        const std::uint32_t len = u32(tail);
        if (len > 0 && len <= 65536 && std::int64_t(len) <= st.size - 16) {
            name.resize(qsizetype(len));
            if (calls().readAt(file.get(), name.data(), len, st.size - 16 - std::int64_t(len)) != std::int64_t(len))
                name.clear();
            // SQLite takes the name only when the checksum agrees; with
            // either sign of char, to be on the safe side.
            std::uint32_t signedSum = u32(tail + 4), unsignedSum = signedSum;
            for (const char c : std::as_const(name)) {
                signedSum -= std::uint32_t(std::int32_t(static_cast<signed char>(c)));
                unsignedSum -= std::uint32_t(static_cast<unsigned char>(c));
            }
            if (signedSum != 0 && unsignedSum != 0)
                name.clear();
        }
    }
    const qsizetype nul = name.indexOf('\0');
    return platform::decodeName(nul >= 0 ? name.left(nul) : name);
}

// True for a super-journal this program's own two-file commit makes: a
// name SQLite gives beside the channel table's file ("CHBASE.DB-mj..."), in
// the working folder itself. Any other name would have SQLite delete a file
// that is not its own.
bool isOwnSuperJournal(const QString &name, const QString &folder)
{
    const QFileInfo info(name);
    return info.isAbsolute() && info.fileName().startsWith(channelTableDef().fileName + QStringLiteral("-mj"))
           && QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath();
}

// The name of the user with id `owner`, or the number where it has none.
QString userName(std::uint32_t owner)
{
    return platform::fromNativeName(platform::userName(owner));
}

// Why the engine may not open or write the file at `path` (a table file or
// a file beside it): a link to elsewhere, anything but a regular file, a
// file with a second name (a hard link: what the engine writes would land
// in a file outside the folder too, the log index even before any check
// of the table could run), another user's file (its owner could change it
// under the tables), or one this user may not write (the engine then fails
// with a disk error that names neither). Empty when it is fine or missing.
QString notOwnPlainFile(const QString &path)
{
    platform::FileInfo st;
    const std::string native = platform::nativeName(path);
    if (calls().linkInfoOf(native, st) != 0)
        return QString();
    const QString name = QFileInfo(path).fileName();
    if (st.kind == platform::Kind::Link)
        return QStringLiteral("%1 — ссылка на другой файл, а рабочая таблица должна лежать в самой папке").arg(name);
    if (st.kind != platform::Kind::Regular)
        return QStringLiteral("%1 — не обычный файл").arg(name);
    if (st.links != 1)
        return QStringLiteral("у файла %1 есть другие имена (жёсткие ссылки: %2), и запись в него изменила бы "
                              "файл под другим именем")
            .arg(name)
            .arg(qulonglong(st.links));
    if (!st.mine)
        return QStringLiteral("файл %1 принадлежит пользователю %2").arg(name, userName(st.owner));
    if (calls().writeAccess(native, false) == EACCES)
        return QStringLiteral("файл %1 закрыт для записи (права %2)")
            .arg(name)
            .arg(st.permissions & 0777, 3, 8, QLatin1Char('0'));
    return QString();
}

// The bytes of the file `name` in `dir` that may be a journal; empty when it
// cannot be one (a link, a pipe or anything but a regular file, or one of
// the table files or their companions under another name, which are never
// opened here: closing a descriptor of a table file would drop the locks
// the engine holds on it); nothing when it cannot be read.
std::optional<QByteArray> journalBytes(const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    platform::FileInfo st;
    if (calls().linkInfoOf(platform::nativeName(path), st) != 0)
        return QByteArray(); // gone meanwhile
    if (st.kind != platform::Kind::Regular)
        return QByteArray();
    for (const TableDef *def : {&channelTableDef(), &satelliteTableDef()})
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            platform::FileInfo table;
            if (calls().infoOf(platform::nativeName(dir.filePath(def->fileName + suffix)), table) == 0
                && table.sameFileAs(st))
                return QByteArray();
        }
    const SideFile file(path);
    if (!file.valid())
        return std::nullopt;
    QByteArray bytes;
    platform::FileInfo opened;
    if (calls().infoOfOpen(file.get(), opened) == 0 && opened.sameFileAs(st)) {
        char buffer[65536];
        std::int64_t n;
        while ((n = calls().read(file.get(), buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(n));
        if (n < 0)
            return std::nullopt;
    }
    return bytes;
}

} // namespace

// Why the file at `path` (or a file beside it) cannot be one of this
// program's table files without opening it: what notOwnPlainFile() refuses,
// a journal whose rollback would delete a file other than this
// program's own super-journal, a database in WAL mode where this program
// never keeps one (`walAllowed` false), or with its text in UTF-16. Empty
// when it may be opened (or is not there).
QString whyNotOurKindOfFile(const QString &path, bool walAllowed)
{
    for (const QString &suffix : QStringList{QString()} + kCompanionSuffixes)
        if (const QString reason = notOwnPlainFile(path + suffix); !reason.isEmpty())
            return reason;
    const QString superJournal = superJournalOf(path + QStringLiteral("-journal"));
    if (!superJournal.isEmpty() && !isOwnSuperJournal(superJournal, QFileInfo(path).absolutePath()))
        return QStringLiteral("%1 — журнал, который велит удалить файл %2")
            .arg(QFileInfo(path).fileName() + QStringLiteral("-journal"), QDir::toNativeSeparators(superJournal));
    // Rolling the journal back, the engine reads the super-journal it names
    // and may delete it.
    if (!superJournal.isEmpty())
        if (const QString reason = notOwnPlainFile(superJournal); !reason.isEmpty())
            return reason;
    const SideFile file(path);
    if (!file.valid())
        return QString();
    unsigned char header[60] = {};
    const std::int64_t got = calls().readAt(file.get(), header, sizeof header, 0);
    if (got != std::int64_t(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return QString();
    if (!walAllowed && (header[18] == 2 || header[19] == 2))
        return QStringLiteral("база данных другой программы (в режиме WAL)");
    // This program's files keep their text in UTF-8 (0: not set yet); the
    // other file could not be attached beside one in UTF-16.
    const std::uint32_t encoding =
        std::uint32_t(header[56]) << 24 | std::uint32_t(header[57]) << 16 | std::uint32_t(header[58]) << 8 | header[59];
    if (encoding > 1)
        return QStringLiteral("база данных другой программы (текст в UTF-16)");
    return QString();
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
    const QStringList journals =
        dir.entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &candidate : candidates) {
        bool named = false;
        for (const QString &journal : journals) {
            const std::optional<QByteArray> bytes = journalBytes(dir, journal);
            if (!bytes || bytes->contains(candidate.toUtf8())) {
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
