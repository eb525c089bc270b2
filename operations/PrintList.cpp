/*
 * Turns channel records into tab-separated lines, taken either from a list file or from the
 * channel rows of a session. Both routes build a map of satellite names from the header, look up
 * each record's satellite number in it, and hand the finished line to the caller's `write` as soon
 * as it is ready. Saving to a file reuses the session route and gathers its lines in memory first.
 */
#include "operations/PrintList.h"

#include "chlist/ChannelList.h"
#include "chlist/CodePage.h"
#include "operations/FileError.h"
#include "operations/ListFile.h"
#include "operations/Session.h"
#include "store/EditBuffer.h"
#include "store/Failure.h"
#include "store/Fields.h"

#include <QDir>
#include <QSaveFile>

#include <map>

namespace ops {

namespace {

QString oneLine(QString text)
{
    // Each character is replaced one for one, so a CR LF pair becomes two spaces and the length
    // stays the same.
    for (QChar &ch : text)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r'))
            ch = QLatin1Char(' ');
    return text;
}

std::map<std::uint16_t, QString> satelliteNames(const QByteArray &header, const chlist::CodePage &decoder)
{
    std::map<std::uint16_t, QString> names;
    // emplace() does not overwrite: if the header holds a number twice, the first name stays.
    for (const chlist::Satellite &satellite : chlist::satellites(header))
        names.emplace(satellite.number, chlist::decodeName(satellite.name, decoder));
    return names;
}

bool wanted(const std::vector<std::uint16_t> &satellites, std::uint16_t satNo)
{
    // An empty list means no filter, so it cannot be used to ask for no satellites.
    return satellites.empty() || std::find(satellites.begin(), satellites.end(), satNo) != satellites.end();
}

} // namespace

QString printLine(std::uint16_t satNo, const QString &satName, std::uint16_t number, const QString &name, bool active,
                  std::int64_t record)
{
    // A missing number leaves an empty string in the list rather than dropping the item, so the
    // later fields keep their columns.
    return QStringList{QString::number(satNo),
                       oneLine(satName),
                       number == 0 ? QString() : QString::number(number),
                       oneLine(name),
                       active ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(record)}
        .join(QLatin1Char('\t'));
}

void printList(const QString &fileName, const std::vector<std::uint16_t> &satellites, const QString &codePage,
               const std::function<void(const QString &line)> &write)
{
    const chlist::CodePage decoder = chlist::CodePage::named(codePage);
    if (!decoder.isValid())
        throw store::Failure(QStringLiteral("Неизвестная кодовая страница «%1»").arg(codePage));
    ListFileReader file(fileName, QDir::currentPath());
    chlist::Reader reader(file);
    QByteArray header;
    if (!reader.readHeader(header))
        throw readError(fileName, reader.errorString(), file.errorCode());
    const std::map<std::uint16_t, QString> names = satelliteNames(header, decoder);
    QByteArray record;
    // The place advances in the loop header, which `continue` also reaches: if record 1 is
    // filtered out, record 2 is still printed as place 2.
    for (std::int64_t place = 1; reader.nextRecord(record); ++place) {
        const char *bytes = record.constData();
        const std::uint16_t satNo = chlist::recordSatNo(bytes);
        if (!wanted(satellites, satNo))
            continue;
        const auto satName = names.find(satNo);
        write(printLine(satNo, satName == names.end() ? QString() : satName->second,
                        chlist::recordHasNumber(bytes) ? chlist::recordChannelNumber(bytes) : 0,
                        chlist::decodeName(chlist::recordName(bytes), decoder), chlist::recordActive(bytes), place));
    }
    // nextRecord() ends the loop on a failure as well as at the end, so the two are told apart
    // here. By then `write` may already have received lines.
    if (reader.failed())
        throw readError(fileName, reader.errorString(), file.errorCode());
}

void printSession(Session &session, const std::function<void(const QString &line)> &write)
{
    if (!session.keptHeader)
        throw store::Failure(QStringLiteral("Сначала откройте файл каналов (chlist.chl)"));
    const chlist::CodePage decoder = chlist::CodePage::named(session.codePage);
    const std::map<std::uint16_t, QString> names = satelliteNames(*session.keptHeader, decoder);
    store::Table &channels = session.table2;
    // The record's place in the file a save writes: the rows with a record,
    // counted in the order they are written (after a deleted row the IDs
    // no longer follow the places).
    std::int64_t place = 0;
    channels.scanBlobsById(store::field::ChNo, [&](const store::Table::IdBlob &row) {
        // A row too short for a whole record is skipped before the count, so it takes no place and
        // its bytes are not read.
        if (row.size < int(chlist::kRecordSize))
            return;
        ++place;
        const std::uint16_t satNo = chlist::recordSatNo(row.data);
        const auto satName = names.find(satNo);
        // The number comes from the row, not from the record's bytes. Its range is checked before
        // narrowing to 16 bits, where 65537 would wrap to 1.
        const std::int64_t number = row.number ? store::toInteger(*row.number) : 0;
        write(printLine(satNo, satName == names.end() ? QString() : satName->second,
                        number > 0 && number <= chlist::kMaxChannelNumber ? std::uint16_t(number) : 0,
                        chlist::decodeName(chlist::recordName(row.data), decoder), chlist::recordActive(row.data),
                        place));
    });
}

void saveSessionText(Session &session, const QString &fileName)
{
    QByteArray text;
    // The text is complete before the file is opened, so a failure while printing leaves the file
    // untouched.
    printSession(session, [&text](const QString &line) { text += line.toUtf8() + '\n'; });
    QSaveFile file(fileName);
    // Without a successful commit(), QSaveFile drops what was written and keeps the old file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw FileError(QStringLiteral("Не удалось сохранить %1: %2").arg(nativePath(fileName), file.errorString()));
}

} // namespace ops
