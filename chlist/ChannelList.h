#pragma once
// Reading and writing the fields of a channel list file. Only the satellite
// slots of the header and a few fields of each channel record are
// interpreted; every other byte is carried through untouched.

#include "chlist/Layout.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;
class QStringDecoder;

namespace chlist {
class CodePage;
}

namespace chlist {

std::uint16_t readU16(const char *p);

// A satellite slot in use: its number and its raw name bytes (not yet cut
// to the field size).
struct Satellite {
    std::uint16_t number = 0;
    QByteArray name;
};

bool slotInUse(std::uint16_t number);

// The satellites of a header of kHeaderSize bytes, in slot order.
std::vector<Satellite> satellites(const QByteArray &header);

// Channel record fields; `record` holds kRecordSize bytes.
std::uint16_t recordSatNo(const char *record);
bool recordActive(const char *record);
QByteArray recordName(const char *record);
// Sets bytes 123-124 from a channel number 0..kMaxChannelNumber; 0 means
// "no number" and is written as 0xFF 0xFF.
void setRecordChannelNumber(char *record, std::uint16_t number);
// Bytes 123-124 as a number, 0xFFFF for "no number".
std::uint16_t recordChannelNumber(const char *record);
// Whether the record carries a channel number: bytes 123-124 neither
// 0xFF 0xFF ("no number") nor 0 0, which no numbering writes (a partial
// last record read short has it, for one).
bool recordHasNumber(const char *record);

// The code page names are read in unless the user chose another one: the
// file does not say which one its names are written in.
inline const QString kDefaultCodePage = QStringLiteral("windows-1251");
// The code page names are read in when the user chose none, for a system
// whose ANSI code page is `ansiCodePage` (0: none, as on POSIX): that one
// when there is a table for it (a Windows set to Western European reads
// windows-1252), else kDefaultCodePage (a Windows whose ANSI code page is
// UTF-8 or a multi-byte one, where the lists' names are still written
// one byte a letter).
QString defaultCodePageFor(unsigned ansiCodePage);
// The same for the system the program runs on.
QString defaultCodePage();

// Whether the Windows ANSI code page `ansiCodePage` has Latin letters with
// accents at bytes 0xC0-0xFF (windows-1250, -1252, -1254, -1257, -1258),
// where windows-1251 has the Cyrillic alphabet.
bool isLatinAnsiCodePage(unsigned ansiCodePage);
// Whether names written one byte a letter read as Cyrillic words in
// windows-1251 rather than as Latin words with accents. A word is a run
// of letters (ASCII letters and the bytes 0xA8, 0xB8 and 0xC0-0xFF, the
// letters of windows-1251): one of two or more such bytes alone is a
// Cyrillic word ("Первый" in windows-1251 is "Ïåðâûé" in windows-1252); one
// mixing them with ASCII letters is a Latin word ("Télé", "Über"). The
// names look Cyrillic when they hold a Cyrillic word and more than twice as
// many Cyrillic words as Latin ones.
bool looksCyrillic(const std::vector<QByteArray> &names);

// Decodes a name from the file: cut to the table field's size, then
// decoded from the default code page.
QString decodeName(const QByteArray &raw);
// The same with the decoder of another single-byte code page.
QString decodeName(const QByteArray &raw, QStringDecoder &decoder);
// The same from the code page `page`, with the program's own table.
QString decodeName(const QByteArray &raw, const CodePage &page);

// Reads a channel list file from a device: the header (zero-padded when
// the file is shorter), then one record after another. A short final
// record is padded with zero bytes.
class Reader {
public:
    explicit Reader(QIODevice &device);

    // Must be called first. False on a read error.
    bool readHeader(QByteArray &header);
    // False at the end of the file or on a read error; error() tells which.
    bool nextRecord(QByteArray &record);
    bool failed() const { return failed_; }
    QString errorString() const;

private:
    qint64 readFully(char *data, qint64 size);

    QIODevice &device_;
    bool failed_ = false;
};

// Writes a channel list file to a device: the header, then whole records,
// each with its channel number set. Every write is checked: false as soon
// as the device takes fewer bytes than given.
class Writer {
public:
    explicit Writer(QIODevice &device);

    // kHeaderSize bytes: `header`, cut or padded with zeros to that size.
    bool writeHeader(const QByteArray &header);
    // `record` holds kRecordSize bytes; they are written with bytes
    // 123-124 set from `number` (see setRecordChannelNumber), the caller's
    // bytes untouched.
    bool writeRecord(const char *record, std::uint16_t number);
    // `record` (kRecordSize bytes) exactly as given, its number bytes too.
    bool writeRecordAsRead(const char *record);
    bool failed() const { return failed_; }
    QString errorString() const;

private:
    bool write(const char *data, qint64 size);

    QIODevice &device_;
    QByteArray record_;
    bool failed_ = false;
};

} // namespace chlist
