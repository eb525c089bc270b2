/*
 * Reads and writes the binary channel list: a header of fixed size with satellite slots, followed
 * by records of fixed size. Free functions pick fields out of a header or record already in
 * memory, and names stay raw bytes until decodeName turns them into text. Reader and Writer move
 * whole blocks over a QIODevice they only refer to, so the device must outlive them. The device's
 * position is the only bookmark, so the header has to be handled before the records. Both remember
 * a failure and refuse further records after it.
 */
#include "chlist/ChannelList.h"

#include "chlist/CodePage.h"
#include "platform/System.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace chlist {

// Low byte first: 0x34 0x12 reads as 0x1234. The casts matter where char is signed, as a low byte
// of 0x80 would otherwise extend its sign over the high byte.
std::uint16_t readU16(const char *p)
{
    return std::uint16_t(std::uint8_t(p[0]) | (std::uint8_t(p[1]) << 8));
}

bool slotInUse(std::uint16_t number)
{
    return number != 0 && (number >> 8) == kSlotInUseHighByte;
}

namespace {

// Bytes from `begin` up to the first NUL, never past `end`.
QByteArray nulEnded(const char *begin, const char *end)
{
    const char *nul = std::find(begin, end, '\0');
    // Copies the bytes, so the result stays valid after the buffer is reused. Without a NUL, the
    // whole range is taken.
    return QByteArray(begin, nul - begin);
}

} // namespace

// Expects a header of the full size. Satellites come back in slot order, and neither repeated
// numbers nor empty names are filtered out.
std::vector<Satellite> satellites(const QByteArray &header)
{
    Q_ASSERT(std::size_t(header.size()) == kHeaderSize);
    const char *data = header.constData();
    const char *headerEnd = data + kHeaderSize;
    std::vector<Satellite> result;
    for (std::size_t k = 0; k < kSlotCount; ++k) {
        const char *slot = data + kSlotStart + k * kSlotStride;
        const std::uint16_t number = readU16(slot + kSlotNumber);
        if (!slotInUse(number))
            continue;
        // The limit is the end of the header, not of the slot, so a name without a NUL runs on
        // into the following slots.
        QByteArray name = nulEnded(slot + kSlotName, headerEnd);
        // A line feed ends the name first; only a name without one ends at 0xB7.
        qsizetype end = name.indexOf(kNameEndLineFeed);
        if (end < 0)
            end = name.indexOf(kNameEndDot);
        if (end >= 0)
            name.truncate(end);
        result.push_back({number, name});
    }
    return result;
}

std::uint16_t recordSatNo(const char *record)
{
    return readU16(record + kRecordSatNo);
}

bool recordActive(const char *record)
{
    return record[kRecordState] != 0;
}

// Can be longer than kNameFieldSize, because only the end of the record bounds it; decodeName
// makes the cut.
QByteArray recordName(const char *record)
{
    return nulEnded(record + kRecordName, record + kRecordSize);
}

// Zero means "no number" and is stored as kNoChannelNumber. Other values go in low byte first: 300
// (0x012C) becomes 0x2C 0x01.
void setRecordChannelNumber(char *record, std::uint16_t number)
{
    const std::uint16_t stored = number == 0 ? kNoChannelNumber : number;
    record[kRecordChNo] = char(stored & 0xFF);
    record[kRecordChNo + 1] = char(stored >> 8);
}

std::uint16_t recordChannelNumber(const char *record)
{
    return readU16(record + kRecordChNo);
}

// setRecordChannelNumber never writes 0, but a file may hold it, so both values count as no
// number.
bool recordHasNumber(const char *record)
{
    const std::uint16_t number = recordChannelNumber(record);
    return number != 0 && number != kNoChannelNumber;
}

// 1251 is looked up as "cp1251". Zero, or a page CodePage does not know, falls back to
// kDefaultCodePage.
QString defaultCodePageFor(unsigned ansiCodePage)
{
    if (ansiCodePage != 0) {
        const CodePage page = CodePage::named(QStringLiteral("cp%1").arg(ansiCodePage));
        if (page.isValid())
            return page.name();
    }
    return kDefaultCodePage;
}

QString defaultCodePage()
{
    return defaultCodePageFor(platform::ansiCodePage());
}

bool isLatinAnsiCodePage(unsigned ansiCodePage)
{
    switch (ansiCodePage) {
    case 1250:
    case 1252:
    case 1254:
    case 1257:
    case 1258:
        return true;
    default:
        return false;
    }
}

// Judges word by word, a word being an unbroken run of ASCII letters and high bytes. A word mixing
// both suggests accented Latin, one of two or more high bytes alone suggests Cyrillic, and any
// other word counts for neither. Cyrillic must outnumber Latin by more than two to one: 3 against
// 1 passes, 2 against 1 does not.
bool looksCyrillic(const std::vector<QByteArray> &names)
{
    const auto high = [](unsigned char c) { return c >= 0xC0 || c == 0xA8 || c == 0xB8; };
    const auto ascii = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    int cyrillic = 0, latin = 0;
    for (const QByteArray &name : names) {
        int highs = 0, asciis = 0;
        const auto endWord = [&] {
            if (highs > 0 && asciis > 0)
                ++latin;
            else if (highs >= 2)
                ++cyrillic;
            highs = asciis = 0;
        };
        for (const char byte : name) {
            const auto c = static_cast<unsigned char>(byte);
            if (high(c))
                ++highs;
            else if (ascii(c))
                ++asciis;
            else
                endWord();
        }
        // The last word has no separator after it, so it is counted here, and the counters are
        // cleared for the next name.
        endWord();
    }
    return cyrillic > 0 && cyrillic > 2 * latin;
}

QString decodeName(const QByteArray &raw)
{
    // Chosen on the first call and kept for the life of the process.
    static const CodePage page = CodePage::named(defaultCodePage());
    return decodeName(raw, page);
}

QString decodeName(const QByteArray &raw, const CodePage &page)
{
    // first() requires a length within the view, hence the min for names shorter than the field.
    return page.decode(QByteArrayView(raw).first(std::min(raw.size(), qsizetype(kNameFieldSize))));
}

QString decodeName(const QByteArray &raw, QStringDecoder &decoder)
{
    return decoder.decode(raw.left(qsizetype(kNameFieldSize)));
}

Reader::Reader(QIODevice &device) : device_(device) {}

// Repeats short reads until `size` bytes are in. A smaller result means the end of the data or an
// error, and failed_ tells which.
qint64 Reader::readFully(char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device_.read(data + done, size - done);
        if (n < 0) {
            failed_ = true;
            return done;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool Reader::readHeader(QByteArray &header)
{
    // Zeroed first, so a file shorter than the header still succeeds, with zeros for the rest.
    header.fill('\0', qsizetype(kHeaderSize));
    readFully(header.data(), qint64(kHeaderSize));
    return !failed_;
}

bool Reader::nextRecord(QByteArray &record)
{
    if (failed_)
        return false;
    record.resize(qsizetype(kRecordSize));
    const qint64 n = readFully(record.data(), qint64(kRecordSize));
    // A record interrupted by an error is dropped; one merely cut short by the end of the file is
    // kept and padded below.
    if (failed_ || n == 0)
        return false;
    // The buffer may still hold the previous record, whose bytes would otherwise show through in
    // the tail.
    if (n < qint64(kRecordSize))
        std::memset(record.data() + n, 0, std::size_t(qint64(kRecordSize) - n));
    return true;
}

QString Reader::errorString() const
{
    return device_.errorString();
}

Writer::Writer(QIODevice &device) : device_(device), record_(qsizetype(kRecordSize), '\0') {}

bool Writer::write(const char *data, qint64 size)
{
    if (failed_)
        return false;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device_.write(data + done, size - done);
        // Zero counts as a failure too, since retrying a device that accepts nothing could loop
        // forever.
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        done += n;
    }
    return true;
}

bool Writer::writeHeader(const QByteArray &header)
{
    // Pads or cuts to exactly kHeaderSize, so the first record always starts at the right offset.
    const QByteArray full = header.leftJustified(qsizetype(kHeaderSize), '\0', true);
    return write(full.constData(), qint64(kHeaderSize));
}

bool Writer::writeRecord(const char *record, std::uint16_t number)
{
    // The number is patched into a scratch copy, so the caller's record stays as it was.
    std::memcpy(record_.data(), record, kRecordSize);
    setRecordChannelNumber(record_.data(), number);
    return write(record_.constData(), qint64(kRecordSize));
}

// Unlike writeRecord, leaves the number bytes alone: a stored 0 stays 0.
bool Writer::writeRecordAsRead(const char *record)
{
    return write(record, qint64(kRecordSize));
}

QString Writer::errorString() const
{
    return device_.errorString();
}

} // namespace chlist
