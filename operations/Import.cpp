#include "operations/FileError.h"
#include "operations/Operations.h"

#include "chlist/ChannelList.h"
#include "chlist/CodePage.h"
#include "operations/ListFile.h"
#include "operations/Message.h"
#include "store/BulkLoader.h"
#include "store/Error.h"
#include "store/Fields.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace ops {

namespace {

void addSatellites(store::Table &satellites, const QByteArray &header, const chlist::CodePage &decoder)
{
    for (const chlist::Satellite &satellite : chlist::satellites(header)) {
        satellites.insert();
        satellites.setString(store::field::SatName, chlist::decodeName(satellite.name, decoder));
        satellites.setInteger(store::field::SatNo, satellite.number);
        satellites.post();
    }
}

// Every channel record the reader gives, after those read ahead, as a row
// of the channel table.
void addChannels(std::vector<QByteArray> &ahead, chlist::Reader &reader, store::BulkLoader &loader,
                 const store::TableDef &def, const chlist::CodePage &decoder)
{
    const auto stat = std::size_t(def.fieldIndex(store::field::Stat));
    const auto satNo = std::size_t(def.fieldIndex(store::field::SatNo));
    const auto name = std::size_t(def.fieldIndex(store::field::ChName));
    const auto data = std::size_t(def.fieldIndex(store::field::Data));
    const auto add = [&](QByteArray record) {
        const char *bytes = record.constData();
        std::vector<QVariant> row(def.fields.size());
        row[stat] = chlist::recordActive(bytes) ? 1.0 : 0.0;
        row[satNo] = double(chlist::recordSatNo(bytes));
        row[name] = chlist::decodeName(chlist::recordName(bytes), decoder);
        row[data] = std::move(record);
        loader.add(std::move(row));
    };
    for (QByteArray &record : ahead)
        add(std::move(record));
    ahead.clear();
    QByteArray record;
    while (reader.nextRecord(record))
        add(record);
}

// The records whose names, with the satellites', tell whether a list's
// names look Cyrillic: enough to judge, few enough to hold.
constexpr std::size_t kNamesJudged = 2000;

// With Session::guessCyrillic, the code page names are read in: windows-1251
// when the satellites' names and those of the first records look Cyrillic,
// else the session's own. The records read to judge are kept in `ahead`.
QString namesCodePage(Session &session, const QByteArray &header, chlist::Reader &reader,
                      std::vector<QByteArray> &ahead)
{
    session.cyrillicGuessed = false;
    if (!session.guessCyrillic)
        return session.codePage;
    std::vector<QByteArray> names;
    for (const chlist::Satellite &satellite : chlist::satellites(header))
        names.push_back(satellite.name);
    QByteArray record;
    while (ahead.size() < kNamesJudged && reader.nextRecord(record)) {
        names.push_back(chlist::recordName(record.constData()));
        ahead.push_back(record);
    }
    session.cyrillicGuessed = chlist::looksCyrillic(names);
    return session.cyrillicGuessed ? chlist::kDefaultCodePage : session.codePage;
}

} // namespace

void importFile(Session &session, const QString &fileName, const Progress &progress)
{
    // The file is opened and its header read before either table is touched.
    const QString tableFolder = tableFolderOf(session.db);
    ListFileReader file(fileName, tableFolder);
    chlist::Reader reader(file);
    QByteArray header;
    if (!reader.readHeader(header))
        throw readError(fileName, reader.errorString(), file.errorCode());

    std::vector<QByteArray> ahead;
    const QString codePage = namesCodePage(session, header, reader, ahead);
    const chlist::CodePage decoder = chlist::CodePage::named(codePage);
    if (!decoder.isValid())
        throw store::Failure(QStringLiteral("Неизвестная кодовая страница «%1»").arg(codePage));

    store::Table &satellites = session.table1;
    store::Table &channels = session.table2;
    // Import replaces both tables, so a table file that is damaged or not
    // this program's is set aside (never deleted) and made afresh here.
    // Opening also rolls back a journal left hot by a process that died
    // (on a full disk, say), so that the space check below sees the
    // tables as they really are, not swollen by a change never committed.
    session.notice = session.db.openForReplace(satellites.name()).join(QLatin1Char('\n'));
    // The space check comes before either table is changed.
    checkTableSpace(tableFolder, file.sizeAtOpen(), fileName);
    // Both tables are replaced in one transaction: a failure anywhere below
    // rolls both back to what they held.
    store::Transaction transaction(session.db, satellites.name());
    satellites.empty();
    // Progress counts the bytes of the file whose records are in the table.
    const qint64 fileSize = file.sizeAtOpen();
    qint64 done = qint64(chlist::kHeaderSize);
    store::BulkLoader loader(channels.context(), [&] {
        done += qint64(chlist::kRecordSize);
        if (progress)
            progress(std::min(done, fileSize), fileSize);
    });
    satellites.open();
    channels.open();

    addSatellites(satellites, header, decoder);
    addChannels(ahead, reader, loader, channels.def(), decoder);
    if (reader.failed())
        throw readError(fileName, reader.errorString(), file.errorCode());
    loader.finish();
    channels.refresh();

    transaction.commit();
    session.keptHeader = header;
    session.unsavedNumbers = false;
    session.clearedNumbers.clear();
    session.saveSurvey.reset();
    startHistory(session);
    session.status = kStatusChooseSatellite;
    // A file that looks like no channel list at all was asked about before
    // (notAChannelList); a partial record at the end is told afterwards.
    if (const ListOddities odd = listOddities(fileSize, chlist::satellites(header).size());
        !odd.partialRecord.isEmpty())
        session.notice += (session.notice.isEmpty() ? QString() : QStringLiteral("\n"))
                          + ListOddities{{}, odd.partialRecord}.text(fileName);
}

QString notAChannelList(Session &session, const QString &fileName)
{
    const std::optional<ListHeader> read = readListHeader(fileName, tableFolderOf(session.db));
    if (!read)
        return QString();
    const QStringList odd = listOddities(read->size, chlist::satellites(read->header).size()).notAList;
    if (odd.isEmpty())
        return QString();
    return QStringLiteral("Файл %1 не похож на файл каналов (chlist.chl): %2")
        .arg(nativePath(fileName), odd.join(QStringLiteral("; ")));
}

void cancelImport(Session &session)
{
    session.status = kStatusChooseSatellite;
}

} // namespace ops
