#include "operations/ListFile.h"

#include "chlist/ChannelList.h"
#include "operations/FileError.h"
#include "operations/Message.h"
#include "platform/NativeName.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace ops {

namespace {

FileError openError(const QString &fileName, const QString &reason, int code = 0)
{
    return FileError(QStringLiteral("Не удалось открыть файл %1: %2").arg(nativePath(fileName), reason), fileName,
                     code);
}

FileError openError(const QString &fileName, int code)
{
    return openError(fileName, store::reasonForErrno(code), code);
}

// A table file or the tables' folder that could not be looked at.
FileError checkError(const QString &what, const QString &path, int code)
{
    return FileError(what.arg(nativePath(path), store::reasonForErrno(code)), path, code);
}

} // namespace

QString tableFolderOf(const store::Database &db)
{
    return db.isOpen() ? QFileInfo(db.filePath(QStringLiteral("x"))).absolutePath() : store::Database::workingFolder();
}

QString notRegularFileReason(platform::Kind kind)
{
    using platform::Kind;
    switch (kind) {
    case Kind::Regular:
        return QString();
    case Kind::Folder:
        return store::reasonForErrno(EISDIR);
    case Kind::Pipe:
        return QStringLiteral("это канал (FIFO), а не обычный файл");
    case Kind::Device:
        return QStringLiteral("это устройство, а не обычный файл");
    case Kind::Socket:
        return QStringLiteral("это сокет, а не обычный файл");
    default:
        return QStringLiteral("это не обычный файл");
    }
}

QString workingTableFileOf(const QString &tableFolder, const platform::FileInfo &file)
{
    const QDir folder(tableFolder);
    for (const QString &table : {store::channelTableDef().fileName, store::satelliteTableDef().fileName}) {
        for (const QString &suffix : QStringList{QString()} + store::kCompanionSuffixes) {
            const QString name = table + suffix;
            platform::FileInfo own;
            const QString path = folder.filePath(name);
            if (platform::files().infoOf(platform::nativeName(path), own) != 0) {
                // Only a table file that is not there is surely not the same.
                if (errno == ENOENT)
                    continue;
                throw checkError(QStringLiteral("Не удалось проверить рабочую таблицу %1: %2"), path, errno);
            }
            if (own.sameFileAs(file))
                return name;
        }
    }
    return QString();
}

QString workingTableNameOf(const QString &tableFolder, const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    for (const QString &table : {store::channelTableDef().fileName, store::satelliteTableDef().fileName}) {
        if (name != table && !name.startsWith(table + QLatin1Char('-')))
            continue;
        platform::FileSystem &system = platform::systemFiles();
        platform::FileInfo folder, tables;
        if (system.infoOf(platform::nativeName(info.absolutePath()), folder) == 0
            && system.infoOf(platform::nativeName(tableFolder), tables) == 0 && folder.sameFileAs(tables))
            return name;
    }
    return QString();
}

ListFileReader::ListFileReader(const QString &fileName, const QString &tableFolder)
{
    // Opened without waiting: a pipe with no writer or a device must not
    // hold the window. What was opened is then looked at through the open
    // descriptor itself, so nothing can be swapped in between.
    const std::string path = platform::nativeName(fileName);
    platform::FileSystem &calls = platform::files();
    // A name that lost bytes on its way to text is refused as such, not
    // reported missing; one that holds "�" for real is used as it is.
    platform::FileInfo named;
    if (const QString reason = unusableNameReason(fileName);
        !reason.isEmpty() && (fileName.isEmpty() || calls.linkInfoOf(path, named) != 0))
        throw openError(fileName, reason);
    // A working table file is refused before it is opened: closing a
    // descriptor of it would drop the locks the engine holds on it, and
    // with them what keeps another program from taking its log away. What
    // was opened is checked again, in case the name changed meanwhile.
    const auto refuseTableFile = [&](const platform::FileInfo &file) {
        if (const QString table = workingTableFileOf(tableFolder, file); !table.isEmpty())
            throw openError(fileName,
                            QStringLiteral("это рабочая таблица программы (%1), а не файл каналов").arg(table));
    };
    if (platform::FileInfo file; calls.infoOf(path, file) == 0) {
        refuseTableFile(file);
    } else if (errno != ENOENT) {
        throw openError(fileName, errno);
    }
    const platform::Handle fd = calls.openForReading(path, true, false);
    if (fd == platform::kNoHandle) {
        const int code = errno;
        platform::FileInfo file;
        // A socket cannot be opened at all (ENXIO); say what it is.
        if (code == ENXIO && calls.infoOf(path, file) == 0 && file.kind != platform::Kind::Regular)
            throw openError(fileName, notRegularFileReason(file.kind));
        throw openError(fileName, code);
    }
    fd_.reset(fd);
    platform::FileInfo file;
    if (calls.infoOfOpen(fd, file) != 0)
        throw openError(fileName, errno);
    if (file.kind != platform::Kind::Regular)
        throw openError(fileName, notRegularFileReason(file.kind));
    refuseTableFile(file);
    if (calls.setBlocking(fd) != 0)
        throw openError(fileName, errno);
    size_ = left_ = qint64(file.size);
    QIODevice::open(QIODevice::ReadOnly);
}

ListFileReader::~ListFileReader() = default;

qint64 ListFileReader::readData(char *data, qint64 maxSize)
{
    // A file that grows while it is read ends where it ended at open.
    // A failed read stays failed: QIODevice hands out what it buffered
    // before the failure and asks again, and that next read must not go on
    // as if nothing had happened.
    if (failed_)
        return -1;
    const qint64 want = std::min(maxSize, left_);
    if (want <= 0)
        return 0;
    const std::int64_t n = platform::files().read(fd_.get(), data, std::size_t(want));
    if (n < 0) {
        failed_ = true;
        errorCode_ = errno;
        setErrorString(store::reasonForErrno(errorCode_));
        return -1;
    }
    left_ -= n;
    return n;
}

ListOddities listOddities(qint64 size, std::size_t satellites)
{
    const auto bytes = [](qint64 n) { return countText(n, u"байт", u"байта", u"байт"); };
    const auto header = qint64(chlist::kHeaderSize);
    const auto record = qint64(chlist::kRecordSize);
    ListOddities odd;
    if (satellites == 0)
        odd.notAList << QStringLiteral("в нём нет ни одного спутника");
    if (size < header)
        odd.notAList << QStringLiteral("в нём %1, меньше заголовка файла каналов (%2)").arg(bytes(size), bytes(header));
    else if ((size - header) % record != 0)
        odd.partialRecord = QStringLiteral("его длина %1 — не заголовок (%2) и целое число записей каналов (по %3): "
                                           "последние %4 — неполная запись")
                                .arg(bytes(size), bytes(header), bytes(record), bytes((size - header) % record));
    return odd;
}

QString ListOddities::text(const QString &fileName) const
{
    QStringList all = notAList;
    if (!partialRecord.isEmpty())
        all << partialRecord;
    if (all.isEmpty())
        return QString();
    return QStringLiteral("Файл %1 открыт, но похоже, что это не файл каналов (chlist.chl): %2")
        .arg(nativePath(fileName), all.join(QStringLiteral("; ")));
}

std::optional<ListHeader> readListHeader(const QString &fileName, const QString &tableFolder)
{
    // Opened as Import opens it: a pipe or a device holds nothing up here
    // either.
    std::optional<ListFileReader> file;
    try {
        file.emplace(fileName, tableFolder);
    } catch (const store::Failure &) {
        return std::nullopt;
    }
    chlist::Reader reader(*file);
    ListHeader result;
    if (!reader.readHeader(result.header))
        return std::nullopt;
    result.size = file->sizeAtOpen();
    return result;
}

qint64 tableSpaceNeeded(qint64 listSize, qint64 tablesSize)
{
    // Measured on a 65,535-channel list (34.2 MB): the tables take 1.46
    // times the list (49.9 MB), and while an Import replaces earlier tables
    // the rollback journal holds all their old pages, so the folder grows by
    // the larger of the new and the old tables (re-import of that list: 49.9
    // MB more at the peak). A quarter more and 4 MB cover index builds, page
    // slack and the empty tables of a tiny list.
    const qint64 newTables = listSize / 2 * 3;
    return std::max(newTables, tablesSize) / 4 * 5 + 4 * 1024 * 1024;
}

void checkTableSpace(const QString &tableFolder, qint64 listSize, const QString &listFileName)
{
    constexpr qint64 mb = 1024 * 1024;
    const QDir folder(tableFolder);
    // What the table files take on the disk, block by block: a sparse file
    // counts for what it really holds, not for its apparent size.
    qint64 tablesSize = 0;
    QStringList large;
    for (const QString &table : {store::channelTableDef().fileName, store::satelliteTableDef().fileName}) {
        platform::FileInfo file;
        const QString path = folder.filePath(table);
        if (platform::files().infoOf(platform::nativeName(path), file) == 0) {
            const qint64 used = std::min(qint64(file.size), qint64(file.allocated));
            tablesSize += used;
            if (used >= mb)
                large << QStringLiteral("%1 занимает %2 МБ").arg(table, QString::number((used + mb - 1) / mb));
        } else if (errno != ENOENT) {
            throw checkError(QStringLiteral("Не удалось проверить рабочую таблицу %1: %2"), path, errno);
        }
    }
    std::int64_t available = 0;
    if (platform::files().freeSpace(platform::nativeName(tableFolder), available) != 0)
        throw checkError(QStringLiteral("Не удалось узнать свободное место в папке рабочих таблиц %1: %2"), tableFolder,
                         errno);
    const qint64 needed = tableSpaceNeeded(listSize, tablesSize);
    if (available < needed) {
        // The tables there now count when replacing them takes more room
        // than the new ones: then the message says which file takes it.
        const QString tables = tablesSize > listSize / 2 * 3 && !large.isEmpty()
                                   ? QStringLiteral(" (столько, сколько занимают рабочие таблицы: %1)")
                                         .arg(large.join(QStringLiteral(", ")))
                                   : QString();
        throw FileError(QStringLiteral("Недостаточно места на диске для рабочих таблиц в папке %1: "
                                       "нужно около %2 МБ%5, свободно %3 МБ. Файл %4 не открыт")
                            .arg(nativePath(tableFolder), QString::number((needed + mb - 1) / mb),
                                 QString::number(available / mb), nativePath(listFileName), tables),
                        tableFolder);
    }
}

} // namespace ops
