// Fuzz target: arbitrary bytes imported as a channel list file, the first
// satellite selected and numbered, and the list exported. Whatever the
// bytes, the export must be the input (padded to whole records) with only
// bytes 123-124 of each record changed.

#include "chlist/Layout.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

ops::Session &session()
{
    // The working tables live in the current directory; fsync is cheap on
    // a RAM disk where there is one.
    static QTemporaryDir *dir = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        auto *d = new QTemporaryDir(base + QStringLiteral("/numerate-fuzz-XXXXXX"));
        if (!d->isValid() || !QDir::setCurrent(d->path()))
            std::abort();
        return d;
    }();
    (void)dir;
    static ops::Session *s = new ops::Session;
    return *s;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_import: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ops::Session &s = session();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(QStringLiteral("in.chl"));
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            fail("cannot write the input");
    }
    try {
        ops::importFile(s, QStringLiteral("in.chl"));
        s.table1.first();
        // Without a satellite row there is nothing to click: selecting the
        // blank row is refused with the filter error, as the window shows.
        if (s.table1.recordCount() > 0)
            ops::selectSatellite(s);
        ops::numberChannels(s);
        ops::exportFile(s, QStringLiteral("out.chl"));
    } catch (const store::Failure &e) {
        std::fprintf(stderr, "fuzz_import: unexpected error: %s\n", qPrintable(e.message()));
        std::abort();
    }

    QFile file(QStringLiteral("out.chl"));
    if (!file.open(QIODevice::ReadOnly))
        fail("no exported file");
    const QByteArray output = file.readAll();
    const qsizetype header = qsizetype(chlist::kHeaderSize), record = qsizetype(chlist::kRecordSize);
    const qsizetype records = input.size() <= header ? 0 : (input.size() - header + record - 1) / record;
    QByteArray expected = input.left(header);
    expected.resize(header + records * record, '\0');
    if (input.size() > header)
        std::copy(input.begin() + header, input.end(), expected.begin() + header);
    if (output.size() != expected.size())
        fail("the exported file has the wrong size");
    for (qsizetype i = 0; i < output.size(); ++i) {
        const bool numberByte = i >= header && ((i - header) % record == 123 || (i - header) % record == 124);
        if (!numberByte && output[i] != expected[i])
            fail("a byte other than a channel number changed");
    }
    return 0;
}
