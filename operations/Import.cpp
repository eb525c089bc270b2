#include "operations/Operations.h"

#include "chlist/ChannelList.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ops {

namespace {

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

store::Error readError(const QString &fileName, const QString &reason)
{
    return store::Error(QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(fileName), reason));
}

} // namespace

void importFile(Session &session, const QString &fileName)
{
    // The file is opened and its header read before either table is touched.
    QFile file(fileName);
    if (QFileInfo(fileName).isDir())
        throw store::Error(QStringLiteral("Не удалось открыть файл %1: это папка").arg(native(fileName)));
    if (!file.open(QIODevice::ReadOnly))
        throw store::Error(
            QStringLiteral("Не удалось открыть файл %1: %2").arg(native(fileName), file.errorString()));
    chlist::Reader reader(file);
    QByteArray header;
    if (!reader.readHeader(header))
        throw readError(fileName, reader.errorString());

    store::Table &satellites = session.table1;
    store::Table &channels = session.table2;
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
        satellites.setString(QStringLiteral("SatName"), chlist::decodeName(satellite.name));
        satellites.setInteger(QStringLiteral("SatNo"), satellite.number);
        satellites.post();
    }

    QByteArray record;
    while (reader.nextRecord(record)) {
        const char *bytes = record.constData();
        channels.insert();
        channels.setInteger(QStringLiteral("Stat"), chlist::recordActive(bytes) ? 1 : 0);
        channels.setInteger(QStringLiteral("SatNo"), chlist::recordSatNo(bytes));
        channels.setBlob(QStringLiteral("Data"), record);
        channels.setString(QStringLiteral("ChName"), chlist::decodeName(chlist::recordName(bytes)));
        channels.post();
    }
    if (reader.failed())
        throw readError(fileName, reader.errorString());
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
