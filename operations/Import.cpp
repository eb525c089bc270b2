#include "operations/Operations.h"

#include "chlist/ChannelList.h"
#include "operations/ListFile.h"
#include "store/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <numeric>
#include <vector>

namespace ops {

namespace {

// Channel records read before they are inserted: 16 MB.
constexpr std::size_t kImportBatch = 32768;

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

store::Error readError(const QString &fileName, const QString &reason)
{
    return store::Error(QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(fileName), reason));
}

} // namespace

void importFile(Session &session, const QString &fileName, const Progress &progress)
{
    // The file is opened and its header read before either table is touched.
    const QString tableFolder = tableFolderOf(session.db);
    ListFileReader file(fileName, tableFolder);
    checkTableSpace(tableFolder, file.sizeAtOpen(), fileName);
    chlist::Reader reader(file);
    QByteArray header;
    if (!reader.readHeader(header))
        throw readError(fileName, reader.errorString());

    QStringDecoder decoder(session.codePage.toLatin1().constData());
    if (!decoder.isValid())
        throw store::Error(QStringLiteral("Неизвестная кодовая страница «%1»").arg(session.codePage));

    store::Table &satellites = session.table1;
    store::Table &channels = session.table2;
    // Import replaces both tables, so a table file that is damaged or not
    // this program's is set aside (never deleted) and made afresh here.
    session.notice = session.db.openForReplace(satellites.name()).join(QLatin1Char('\n'));
    // Both tables are replaced in one transaction: a failure anywhere below
    // rolls both back to what they held.
    store::Transaction transaction(session.db, satellites.name());
    satellites.empty();
    channels.empty();
    satellites.open();
    channels.open();
    channels.beginBulkLoad();

    for (const chlist::Satellite &satellite : chlist::satellites(header)) {
        satellites.insert();
        satellites.setString(QStringLiteral("SatName"), chlist::decodeName(satellite.name, decoder));
        satellites.setInteger(QStringLiteral("SatNo"), satellite.number);
        satellites.post();
    }

    // The channel table keeps a satellite's rows together. Records are taken
    // a batch at a time and inserted satellite by satellite, so that rows are
    // mostly appended to their satellite's run rather than wedged one by one
    // between others; IDs still follow the file's order.
    std::vector<QByteArray> batch;
    std::int64_t firstId = channels.bulkNextId();
    // Progress counts the bytes of the file whose records are in the table.
    const qint64 fileSize = file.sizeAtOpen();
    qint64 done = qint64(chlist::kHeaderSize);
    auto insertBatch = [&] {
        std::vector<std::size_t> order(batch.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return chlist::recordSatNo(batch[a].constData()) < chlist::recordSatNo(batch[b].constData());
        });
        for (const std::size_t i : order) {
            const QByteArray &record = batch[i];
            const char *bytes = record.constData();
            channels.insert();
            channels.setInsertId(firstId + std::int64_t(i));
            channels.setInteger(QStringLiteral("Stat"), chlist::recordActive(bytes) ? 1 : 0);
            channels.setInteger(QStringLiteral("SatNo"), chlist::recordSatNo(bytes));
            channels.setBlob(QStringLiteral("Data"), record);
            channels.setString(QStringLiteral("ChName"), chlist::decodeName(chlist::recordName(bytes), decoder));
            channels.post();
            done += qint64(chlist::kRecordSize);
            if (progress)
                progress(std::min(done, fileSize), fileSize);
        }
        firstId += std::int64_t(batch.size());
        batch.clear();
    };
    QByteArray record;
    while (reader.nextRecord(record)) {
        batch.push_back(record);
        if (batch.size() == kImportBatch)
            insertBatch();
    }
    if (reader.failed())
        throw readError(fileName, reader.errorString());
    insertBatch();
    channels.endBulkLoad();

    transaction.commit();
    session.keptHeader = header;
    session.status = kStatusChooseSatellite;
}

void cancelImport(Session &session)
{
    session.status = kStatusChooseSatellite;
}

} // namespace ops
