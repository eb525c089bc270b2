// A save as the window makes it, on a generated list of 65,535 channels (or
// the size given as the first argument) with every satellite numbered: the
// question about the file's numbers the save would drop, the check for
// shared numbers, and the Export, each timed, and the three together
// (medians of 5 runs, or the count given as the second argument), each
// run after a numbering.
// saveAsTheWindowDoes() is the whole step, for
//   valgrind --tool=callgrind --toggle-collect='*saveAsTheWindowDoes*'

#include "Generator.h"
#include "operations/NumberingChoices.h"
#include "operations/Operations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct SaveTimes {
    double dropped = 0, duplicates = 0, write = 0;
};

// The window's order: the dropped numbers (the question), the shared numbers
// with the answer, then the write.
[[gnu::noinline]] SaveTimes saveAsTheWindowDoes(ops::Session &session, const QString &output)
{
    SaveTimes times;
    QElapsedTimer step;
    step.start();
    const ops::DroppedNumbers dropped = ops::findDroppedNumbers(session);
    times.dropped = elapsedMs(step);
    const ops::FileNumbers fileNumbers = dropped.channels > 0 ? ops::FileNumbers::Keep : ops::FileNumbers::Drop;
    step.restart();
    const std::vector<ops::DuplicateNumber> duplicates = ops::findDuplicateNumbers(session, fileNumbers);
    times.duplicates = elapsedMs(step);
    step.restart();
    ops::exportFile(session, output, {}, fileNumbers);
    times.write = elapsedMs(step);
    if (dropped.channels == 0 || duplicates.size() > 1000000)
        qFatal("the generated list should have numbers to keep");
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int channels = argc > 1 ? std::atoi(argv[1]) : 65535;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        qFatal("no temporary folder");
    const QString input = dir.filePath(QStringLiteral("chlist.chl"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the input");
        bench::generateChannelList(channels, [&](const QByteArray &bytes) { file.write(bytes); });
    }
    ops::Session session;
    ops::importFile(session, input);
    session.table1.first();
    for (int row = 0; row < session.table1.recordCount(); ++row) {
        session.table1.moveTo(row);
        ops::selectSatellite(session);
        ops::numberChannels(session);
    }
    std::vector<double> dropped, duplicates, write, total;
    for (int run = 0; run < runs; ++run) {
        // Each save follows a change of the rows, as a save after numbering
        // does (what the checks read is kept only while nothing changes).
        session.table1.first();
        ops::selectSatellite(session);
        ops::numberChannels(session);
        const SaveTimes t = saveAsTheWindowDoes(session, dir.filePath(QStringLiteral("out.chl")));
        dropped.push_back(t.dropped);
        duplicates.push_back(t.duplicates);
        write.push_back(t.write);
        total.push_back(t.dropped + t.duplicates + t.write);
    }
    std::printf("channels=%d runs=%d (medians, ms): dropped=%.1f duplicates=%.1f write=%.1f save=%.1f\n", channels,
                runs, median(dropped), median(duplicates), median(write), median(total));
    return 0;
}
