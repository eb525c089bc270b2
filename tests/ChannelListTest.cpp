// The byte rules of the channel list file.

#include "chlist/ChannelList.h"
#include "FailDevice.h"
#include "Fixtures.h"

#include <QBuffer>

#include <gtest/gtest.h>

using fixtures::ChlistBuilder;

// Builds list files in memory with ChlistBuilder and checks how chlist takes them apart and puts
// them together. The first tests read satellite slots from a header, the next ones the fields of
// single records, through pointers into the bytes. The last three run Reader and Writer over a
// QBuffer or a FailDevice: the header comes first, then records one by one until a call returns
// false, and failed() then tells a device error from the plain end of the file.
TEST(ChannelList, SlotInUseOnlyWithHighByteOne)
{
    struct Case {
        unsigned char low, high;
        bool inUse;
    };
    const Case cases[] = {
        {0x2C, 0x01, true},  // 300
        {0x00, 0x01, true},  // 256
        {0xFF, 0x01, true},  // 511
        {0x2C, 0x00, false}, // 44
        {0x2C, 0x02, false}, // 556
        {0x00, 0x00, false},
    };
    for (const Case &c : cases) {
        // The low byte comes first: 2C 01 is 0x012C, or 300. The slot counts as used only from 256
        // to 511, where the high byte is 1.
        const std::uint16_t number = std::uint16_t(c.low | (c.high << 8));
        const QByteArray header = ChlistBuilder().satellite(5, number, "Sat").header();
        const auto sats = chlist::satellites(header);
        // An assertion rather than an expectation, because sats[0] is read next and an empty
        // result must end the test first.
        ASSERT_EQ(sats.size(), c.inUse ? 1u : 0u) << number;
        if (c.inUse) {
            EXPECT_EQ(sats[0].number, number);
        }
    }
}

TEST(ChannelList, AllSlotsInOrderIncludingTheLastCutOne)
{
    ChlistBuilder builder;
    // Numbers start at 256 so that each slot counts as in use; with 104 slots they end at 359,
    // still below 512.
    for (std::size_t k = 0; k < chlist::kSlotCount; ++k)
        builder.satellite(k, std::uint16_t(256 + k), "S" + QByteArray::number(qulonglong(k)));
    const auto sats = chlist::satellites(builder.header());
    ASSERT_EQ(sats.size(), chlist::kSlotCount);
    for (std::size_t k = 0; k < sats.size(); ++k) {
        EXPECT_EQ(sats[k].number, 256 + k);
        EXPECT_EQ(sats[k].name, "S" + QByteArray::number(qulonglong(k)));
    }
    // Pins the offset of the last slot, number 103. The test of a name running to the header's end
    // relies on this figure.
    EXPECT_EQ(chlist::kSlotStart + (chlist::kSlotCount - 1) * chlist::kSlotStride, 13416u);
}

TEST(ChannelList, SatelliteNameEndsAtLineFeedThenDot)
{
    struct Case {
        QByteArray raw;
        QByteArray name;
    };
    // The literals are split after the hex escapes because C and B are hex digits themselves and
    // would otherwise be read as part of the escape. A dot (B7) ends the name only where there is
    // no line feed: "A", B7, "B", 0A, "C" keeps its dot and loses only what follows the line feed.
    // An empty name still leaves the slot listed.
    const Case cases[] = {
        {"AB\x0A"
         "C",
         "AB"},
        {"AB\xB7"
         "C",
         "AB"},
        {"A\xB7"
         "B\x0A"
         "C",
         "A\xB7"
         "B"}, // the line feed wins
        {"Astra", "Astra"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const auto sats = chlist::satellites(ChlistBuilder().satellite(0, 300, c.raw).header());
        ASSERT_EQ(sats.size(), 1u);
        EXPECT_EQ(sats[0].name, c.name) << c.raw.toHex().constData();
    }
}

TEST(ChannelList, NameRunningIntoTheNextSlotLeavesThatSlotsNumberAlone)
{
    // Slot 0's name has no NUL and runs on into slot 1, whose number bytes
    // 0A 01 (266) hold a line feed: the name ends there, and slot 1 keeps
    // number 266 (a NUL written at the line feed would make it 256).
    const QByteArray header =
        ChlistBuilder()
            .satellite(1, 266, "Next")
            .satellite(0, 300, QByteArray(qsizetype(chlist::kSlotStride - chlist::kSlotName), 'x'), false)
            .header();
    const QByteArray before = header;
    const auto sats = chlist::satellites(header);
    ASSERT_EQ(sats.size(), 2u);
    // Slot 0's name fills exactly the space up to slot 1's first byte, so the line feed there is
    // the first thing that can end it.
    EXPECT_EQ(sats[0].number, 300);
    EXPECT_EQ(sats[0].name, QByteArray(qsizetype(chlist::kSlotStride - chlist::kSlotName), 'x'));
    EXPECT_EQ(sats[1].number, 266);
    EXPECT_EQ(sats[1].name, QByteArray("Next"));
    EXPECT_EQ(header, before);
}

TEST(ChannelList, NameWithoutNulStopsAtHeaderEnd)
{
    // The last slot's name runs to the end of the header.
    const QByteArray longName(200, 'x');
    const auto sats = chlist::satellites(ChlistBuilder().satellite(103, 300, longName, false).header());
    ASSERT_EQ(sats.size(), 1u);
    // What is left of the header after the name's start in slot 103. A longer result would mean
    // that reading went on past the header.
    EXPECT_EQ(sats[0].name.size(), qsizetype(chlist::kHeaderSize - 13416 - chlist::kSlotName));
}

TEST(ChannelList, RecordFields)
{
    // recordName gives the raw bytes, so the name is compared as the UTF-8 of this source; only
    // decodeName turns bytes into characters.
    const QByteArray bytes = ChlistBuilder().channel(300, true, "Первый").channel(301, false, "").bytes();
    const char *first = bytes.constData() + chlist::kHeaderSize;
    const char *second = first + chlist::kRecordSize;
    EXPECT_EQ(chlist::recordSatNo(first), 300);
    EXPECT_TRUE(chlist::recordActive(first));
    EXPECT_EQ(chlist::recordName(first), QByteArray("Первый"));
    EXPECT_EQ(chlist::recordSatNo(second), 301);
    EXPECT_FALSE(chlist::recordActive(second));
    EXPECT_EQ(chlist::recordName(second), QByteArray());

    // A name without a NUL stops at the record's end.
    QByteArray record(qsizetype(chlist::kRecordSize), 'n');
    // Every byte is 'n', so only the record's size can end the name. Its length is then everything
    // from kRecordName on.
    EXPECT_EQ(chlist::recordName(record.constData()).size(), qsizetype(chlist::kRecordSize - chlist::kRecordName));
}

TEST(ChannelList, ChannelNumberEncoding)
{
    struct Case {
        std::uint16_t number;
        unsigned char low, high;
    };
    // Low byte first, as in 300 = 0x012C, stored as 2C 01. Zero is stored as FF FF, the bytes
    // 65535 would have, so 65534 is the largest number with an encoding of its own.
    const Case cases[] = {{1, 0x01, 0x00},   {300, 0x2C, 0x01}, {0, 0xFF, 0xFF},
                          {255, 0xFF, 0x00}, {256, 0x00, 0x01}, {65534, 0xFE, 0xFF}};
    for (const Case &c : cases) {
        // The filler differs from the bytes expected in each case, so a byte left unwritten shows.
        QByteArray record(qsizetype(chlist::kRecordSize), '\x55');
        chlist::setRecordChannelNumber(record.data(), c.number);
        EXPECT_EQ(std::uint8_t(record[123]), c.low) << c.number;
        EXPECT_EQ(std::uint8_t(record[124]), c.high) << c.number;
        // With the two number bytes put back to the filler, one comparison of the whole record
        // covers all the others.
        record[123] = record[124] = '\x55';
        EXPECT_EQ(record, QByteArray(qsizetype(chlist::kRecordSize), '\x55')) << "only bytes 123-124 change";
    }
}

TEST(ChannelList, DecodeNameCutsTo32BytesThenDecodes)
{
    EXPECT_EQ(chlist::decodeName("\xCF\xE5\xF0\xE2\xFB\xE9 \xA8\xB8"), QStringLiteral("Первый Ёё"));
    // Each C0 byte is one Cyrillic capital A (U+0410), so 40 bytes cut to 32 give exactly 32
    // characters.
    const QByteArray long40(40, '\xC0');
    EXPECT_EQ(chlist::decodeName(long40), QString(32, QChar(0x0410)));
    // 0x98 is undefined in windows-1251: it still decodes to one character.
    EXPECT_EQ(chlist::decodeName("a\x98"
                                 "b")
                  .size(),
              3);
}

// Missing bytes are no error: a short header and a cut last record are filled with zeros to full
// size and returned as usual. An empty file therefore still gives a header, and since its slots
// hold zero, none of them is in use.
TEST(ChannelList, ReaderOnShortAndPartialFiles)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        int records;
        qsizetype headerBytesRead;
    };
    const QByteArray full =
        ChlistBuilder().satellite(0, 300, "A").channel(300, true, "x").channel(300, true, "y").bytes();
    const Case cases[] = {
        {"empty", QByteArray(), 0, 0},
        {"shorter than the header", full.left(100), 0, 100},
        {"exactly the header", full.left(qsizetype(chlist::kHeaderSize)), 0, qsizetype(chlist::kHeaderSize)},
        {"two records", full, 2, qsizetype(chlist::kHeaderSize)},
        {"partial last record", full.left(full.size() - 500), 2, qsizetype(chlist::kHeaderSize)},
    };
    for (const Case &c : cases) {
        // QBuffer works on an array it is given by pointer, so each case gets a writable copy that
        // outlives the buffer.
        QByteArray data = c.bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        chlist::Reader reader(buffer);
        QByteArray header;
        ASSERT_TRUE(reader.readHeader(header)) << c.what;
        ASSERT_EQ(header.size(), qsizetype(chlist::kHeaderSize)) << c.what;
        // Checked in two parts: the bytes the file had, then zeros for the rest.
        EXPECT_EQ(header.left(c.headerBytesRead), c.bytes.left(c.headerBytesRead)) << c.what;
        EXPECT_EQ(header.mid(c.headerBytesRead), QByteArray(qsizetype(chlist::kHeaderSize) - c.headerBytesRead, '\0'))
            << c.what;
        QByteArray record;
        int count = 0;
        while (reader.nextRecord(record)) {
            ASSERT_EQ(record.size(), qsizetype(chlist::kRecordSize)) << c.what;
            ++count;
        }
        EXPECT_FALSE(reader.failed()) << c.what;
        EXPECT_EQ(count, c.records) << c.what;
        // The record is looked at after the loop, so the last nextRecord call, which returns
        // false, must leave the previous record in place. Cutting 500 of 521 bytes leaves 21.
        if (QByteArray(c.what) == "partial last record") {
            // 21 bytes were read; the rest is zero.
            EXPECT_EQ(record.left(21), full.mid(qsizetype(chlist::kHeaderSize + chlist::kRecordSize), 21));
            EXPECT_EQ(record.mid(21), QByteArray(qsizetype(chlist::kRecordSize) - 21, '\0'));
        }
    }
}

// A device that fails after N bytes, at every boundary that matters and
// inside each part: the reader reports the failure (never a short file
// taken for a whole one), and everything it returned before is right.
TEST(ChannelList, ReaderReportsADeviceFailingAfterNBytes)
{
    const QByteArray file =
        ChlistBuilder().satellite(0, 300, "A").channel(300, true, "x").channel(300, false, "y").bytes();
    // The limits lie on both sides of each boundary. The full length is left out because nothing
    // fails there; it is tried after the loop.
    const qint64 header = qint64(chlist::kHeaderSize), record = qint64(chlist::kRecordSize);
    const qint64 limits[] = {
        0, 1, header - 1, header, header + 1, header + record - 1, header + record, header + 2 * record - 1};
    for (const qint64 limit : limits) {
        fixtures::FailDevice device(file, limit);
        device.open(QIODevice::ReadOnly);
        chlist::Reader reader(device);
        QByteArray bytes;
        const bool headerRead = reader.readHeader(bytes);
        // A header cut by a failure is refused, unlike one cut by the end of the file, which is
        // filled up.
        EXPECT_EQ(headerRead, limit >= header) << limit;
        QByteArray got;
        qint64 records = 0;
        // Without a header no record is asked for, and the count stays 0.
        while (headerRead && reader.nextRecord(got)) {
            EXPECT_EQ(got, file.mid(qsizetype(header + records * record), qsizetype(record))) << limit;
            ++records;
        }
        EXPECT_TRUE(reader.failed()) << limit;
        // Whole records before the failure, by integer division: a limit one byte short of two
        // records gives 1041 / 521 = 1. The partly read second record is not handed out.
        EXPECT_EQ(records, headerRead ? (limit - header) / record : 0) << limit;
        EXPECT_EQ(reader.errorString(), QString::fromUtf8(fixtures::FailDevice::kError)) << limit;
    }
    // Past the end of the file nothing fails: the end is the end.
    fixtures::FailDevice device(file, file.size());
    device.open(QIODevice::ReadOnly);
    chlist::Reader reader(device);
    QByteArray bytes, got;
    ASSERT_TRUE(reader.readHeader(bytes));
    int records = 0;
    while (reader.nextRecord(got))
        ++records;
    // The reader meets the end exactly at the device's limit and must take it for the end, after
    // both records.
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(records, 2);
}

TEST(ChannelList, WriterReportsADeviceFailingAfterNBytes)
{
    const QByteArray file =
        ChlistBuilder().satellite(0, 300, "A").channel(300, true, "x").channel(300, false, "y").bytes();
    const qint64 header = qint64(chlist::kHeaderSize), record = qint64(chlist::kRecordSize);
    // The numbers as they must be stored: 7 as 07 00, and 0 as FF FF.
    const QByteArray expected = fixtures::withNumbers(file, {7, 0});
    const qint64 limits[] = {0,
                             1,
                             header - 1,
                             header,
                             header + 1,
                             header + record - 1,
                             header + record,
                             header + 2 * record - 1,
                             header + 2 * record};
    // The last limit is the full length, the one case in which all three writes succeed.
    for (const qint64 limit : limits) {
        fixtures::FailDevice device(QByteArray(), limit);
        device.open(QIODevice::WriteOnly);
        chlist::Writer writer(device);
        const char *records = file.constData() + header;
        // The && stops at the first write that fails, so nothing is attempted after it. For limit
        // header + 1 the header goes out and the first record fails.
        const bool complete = writer.writeHeader(file.left(qsizetype(header))) && writer.writeRecord(records, 7)
                              && writer.writeRecord(records + record, 0);
        // A failure has to show in the return value of the write that met it; none may be reported
        // only by failed() afterwards.
        EXPECT_EQ(complete, limit >= header + 2 * record) << limit;
        EXPECT_EQ(writer.failed(), !complete) << limit;
        if (!complete) {
            EXPECT_EQ(writer.errorString(), QString::fromUtf8(fixtures::FailDevice::kError)) << limit;
        }
        // What reached the device is the start of the right file.
        EXPECT_EQ(device.written(), expected.left(qsizetype(limit))) << limit;
        // The caller's record is not changed by writing it.
        EXPECT_EQ(file.mid(qsizetype(header + chlist::kRecordChNo), 2), QByteArray::fromHex("3412")) << limit;
    }
}
