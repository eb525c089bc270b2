// The numbers of an earlier list after a rescan, on a list of 65,535
// channels (or the size given as the first argument): the earlier list is
// a generated list numbered satellite by satellite; the rescanned one holds
// the same records in another order, one channel in a hundred renamed (gone
// from the earlier list, new in this one), and no numbers. Prints the time
// of numberFromEarlierList alone (medians of 5 runs), of the check for
// shared numbers before a save, and of a whole `--renumber --numbers-from`
// run, with the counts.

#include "Generator.h"
#include "chlist/ChannelList.h"
#include "operations/NumberingChoices.h"
#include "operations/Renumber.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int channels = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 65535;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        qFatal("no temporary folder");

    write(dir.filePath("generated.chl"), bench::makeChannelList(channels));
    {
        ops::Session session;
        ops::renumber(session, dir.filePath("generated.chl"), {}, dir.filePath("before.chl"));
    }
    QFile beforeFile(dir.filePath("before.chl"));
    beforeFile.open(QIODevice::ReadOnly);
    const QByteArray before = beforeFile.readAll();
    const auto header = qsizetype(chlist::kHeaderSize);
    const auto size = qsizetype(chlist::kRecordSize);
    std::vector<QByteArray> records;
    for (int i = 0; i < channels; ++i)
        records.push_back(before.mid(header + i * size, size));
    std::rotate(records.begin(), records.begin() + std::min(channels - 1, 1000), records.end());
    for (std::size_t i = 0; i + 1 < records.size(); i += 7)
        std::swap(records[i], records[i + 1]);
    for (std::size_t i = 0; i < records.size(); i += 100) {
        const QByteArray name = "New channel " + QByteArray::number(qulonglong(i));
        for (int k = 0; k < 112; ++k)
            records[i][qsizetype(chlist::kRecordName) + k] = k < name.size() ? name[k] : '\0';
    }
    QByteArray rescanned = before.left(header);
    for (QByteArray &record : records) {
        chlist::setRecordChannelNumber(record.data(), 0);
        rescanned += record;
    }
    write(dir.filePath("chlist.chl"), rescanned);

    std::vector<qint64> numbering, check, whole;
    ops::EarlierNumbers counts;
    for (int run = 0; run < 5; ++run) {
        ops::Session session;
        ops::importFile(session, dir.filePath("chlist.chl"));
        QElapsedTimer timer;
        timer.start();
        counts = ops::numberFromEarlierList(session, dir.filePath("before.chl"));
        numbering.push_back(timer.restart());
        ops::findDuplicateNumbers(session);
        check.push_back(timer.elapsed());
    }
    for (int run = 0; run < 5; ++run) {
        ops::Session session;
        ops::RenumberOptions options;
        options.numbersFrom = dir.filePath("before.chl");
        QElapsedTimer timer;
        timer.start();
        ops::renumber(session, dir.filePath("chlist.chl"), {}, dir.filePath("out.chl"), options);
        whole.push_back(timer.elapsed());
    }
    std::printf("%d channels: numbers from the earlier list %lld ms (took an earlier number %d, numbered as new %d, "
                "not found %d); shared-number check %lld ms; whole --renumber --numbers-from %lld ms\n",
                channels, median(numbering), counts.taken, counts.numberedNew, counts.notFound, median(check),
                median(whole));
    return 0;
}
