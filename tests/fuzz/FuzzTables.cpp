// Fuzz target: arbitrary bytes found in the working folder as the table
// files CHBASE.DB and SATNAME.db, then a channel list imported, its first
// satellite selected and numbered, and the list exported. Whatever the
// files hold, this must work (a file that is not the program's is set
// aside and made afresh), give exactly the list back with only channel
// numbers changed, and write nothing outside the working folder. A file
// whose SQL would run for long makes the run exceed libFuzzer's -timeout.
//
// Input: two bytes (little-endian) giving the length of CHBASE.DB, its
// bytes, then those of SATNAME.db. An empty part means no such file.
// An input may start with the byte 0xFE and a plan byte: then files the
// engine keeps beside the tables are planted too, two bits each (none, a
// hard link to the file outside, a link to it, a named pipe), from the low
// bits up: CHBASE.DB-shm, CHBASE.DB-wal, CHBASE.DB-journal,
// SATNAME.db-journal.

#include "chlist/Layout.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_tables: %s\n", what);
    std::abort();
}

// <base>/work is the working folder; <base>/outside holds a file that no
// run may touch, and <base> nothing else.
struct Folders {
    QTemporaryDir base;
    QString work, outside;
};

Folders &folders()
{
    static Folders *f = [] {
        const QString root = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        auto *made = new Folders{QTemporaryDir(root + QStringLiteral("/numerate-fuzz-tables-XXXXXX")), {}, {}};
        made->work = made->base.filePath(QStringLiteral("work"));
        made->outside = made->base.filePath(QStringLiteral("outside"));
        if (!made->base.isValid() || !QDir().mkpath(made->work) || !QDir().mkpath(made->outside)
            || !QDir::setCurrent(made->work))
            std::abort();
        QFile sentinel(made->outside + QStringLiteral("/sentinel"));
        if (!sentinel.open(QIODevice::WriteOnly) || sentinel.write("untouched") != 9)
            std::abort();
        return made;
    }();
    return *f;
}

// A list of two satellites and a few channels, some inactive.
const QByteArray &list()
{
    static const QByteArray bytes = [] {
        QByteArray b(qsizetype(chlist::kHeaderSize), '\0');
        auto slot = [&](int k, std::uint16_t number, const char *name) {
            const qsizetype at = qsizetype(chlist::kSlotStart) + k * qsizetype(chlist::kSlotStride);
            b[at] = char(number & 0xFF);
            b[at + 1] = char(number >> 8);
            std::copy(name, name + std::strlen(name), b.begin() + at + 4);
        };
        slot(0, 300, "A");
        slot(1, 301, "B");
        for (int i = 0; i < 6; ++i) {
            QByteArray record(qsizetype(chlist::kRecordSize), char(0x40 + i));
            record[0] = char(i % 2 ? 45 : 44); // 301 or 300
            record[1] = 1;
            record[2] = char(i != 4);
            const QByteArray name = "ch" + QByteArray::number(5 - i);
            std::copy(name.begin(), name.end(), record.begin() + 11);
            record[11 + name.size()] = '\0';
            b += record;
        }
        return b;
    }();
    return bytes;
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write an input file");
}

// The files beside the tables that `plan` asks for (see the input's
// description), each leading to `outside` where it can.
void plantSideFiles(int plan, const QString &outside)
{
    const char *const names[] = {"CHBASE.DB-shm", "CHBASE.DB-wal", "CHBASE.DB-journal", "SATNAME.db-journal"};
    const QByteArray target = QFile::encodeName(outside);
    for (int i = 0; i < 4; ++i) {
        const char *name = names[i];
        int made = 0;
        switch ((plan >> (2 * i)) & 3) {
        case 1:
            made = ::link(target.constData(), name);
            break;
        case 2:
            made = ::symlink(target.constData(), name);
            break;
        case 3:
            made = ::mkfifo(name, 0600);
            break;
        default:
            break;
        }
        if (made != 0)
            fail("cannot plant a file beside the tables");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Folders &f = folders();
    // What the last run left: tables, files set aside, the saved list.
    QDir work(f.work);
    for (const QString &name : work.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!QFile::remove(work.filePath(name)))
            QDir(work.filePath(name)).removeRecursively();
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    int plan = 0;
    if (input.size() >= 2 && uchar(input[0]) == 0xFE) {
        plan = uchar(input[1]);
        input.remove(0, 2);
    }
    const qsizetype split =
        input.size() < 2 ? 0 : std::min<qsizetype>(input.size() - 2, uchar(input[0]) | uchar(input[1]) << 8);
    const QByteArray channels = input.mid(2, split), satellites = input.mid(2 + split);
    if (!channels.isEmpty())
        writeFile(QStringLiteral("CHBASE.DB"), channels);
    if (!satellites.isEmpty())
        writeFile(QStringLiteral("SATNAME.db"), satellites);
    writeFile(QStringLiteral("in.chl"), list());
    plantSideFiles(plan, f.outside + QStringLiteral("/sentinel"));

    {
        ops::Session s;
        try {
            ops::importFile(s, QStringLiteral("in.chl"));
            s.table1.first();
            ops::selectSatellite(s);
            ops::numberChannels(s);
            ops::exportFile(s, QStringLiteral("out.chl"));
        } catch (const store::Failure &e) {
            std::fprintf(stderr, "fuzz_tables: unexpected error: %s\n", qPrintable(e.message()));
            std::abort();
        }
    }

    QFile out(QStringLiteral("out.chl"));
    if (!out.open(QIODevice::ReadOnly))
        fail("no exported file");
    const QByteArray output = out.readAll();
    const QByteArray &expected = list();
    if (output.size() != expected.size())
        fail("the exported file has the wrong size");
    const qsizetype header = qsizetype(chlist::kHeaderSize), record = qsizetype(chlist::kRecordSize);
    for (qsizetype i = 0; i < output.size(); ++i) {
        const bool numberByte = i >= header && ((i - header) % record == 123 || (i - header) % record == 124);
        if (!numberByte && output[i] != expected[i])
            fail("a byte other than a channel number changed");
    }
    // Satellite A (300), first by name, holds records 0, 2 and 4 (ch5, ch3,
    // ch1), of which 4 is inactive: ch3 gets 1, ch5 gets 2, the rest none.
    const std::uint16_t numbers[] = {2, 0xFFFF, 1, 0xFFFF, 0xFFFF, 0xFFFF};
    for (qsizetype r = 0; r < 6; ++r) {
        const qsizetype at = header + r * record + 123;
        if ((uchar(output[at]) | uchar(output[at + 1]) << 8) != numbers[r])
            fail("a channel got the wrong number");
    }
    const QStringList around =
        QDir(f.base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (around != QStringList{QStringLiteral("outside"), QStringLiteral("work")})
        fail("a file was written beside the working folder");
    const QStringList outside =
        QDir(f.outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QFile sentinel(f.outside + QStringLiteral("/sentinel"));
    if (outside != QStringList{QStringLiteral("sentinel")} || !sentinel.open(QIODevice::ReadOnly)
        || sentinel.readAll() != "untouched")
        fail("a file outside the working folder changed");
    return 0;
}
