// The benchmark of the whole job: synthetic channel lists of several sizes
// through Import, Satellite selection and Numbering of every satellite, and
// Export, against a raw pass that only streams the file through one buffer,
// patches the number bytes and saves it durably. Each size runs in a child
// process, so that its peak memory is its own.
//
//   numerate_bench [--sizes 1000,5000,65535,262144] [--runs 5] [--chart FILE]

#include "Generator.h"
#include "RoundTrip.h"
#include "ui/TableModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Takes its own copy, so sorting leaves the caller's samples in the order they were measured. An
// even count averages the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5. There
// must be at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Linux reports ru_maxrss in kilobytes, so 51200 becomes 50.0. The figure is a high-water mark
// that never falls while the process lives, so the moment of the call decides what it covers.
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The floor the job is held against: one pass that streams the list through
// one reused buffer, patches bytes 123-124 of every record, writes a temporary
// file beside the output, syncs it, renames it over the output and syncs the
// folder. No backup and no tables: what any program that saves this file
// durably must at least do.
double rawPassMs(const QString &input, const QString &output)
{
    // Static, and set up before the timer starts, so no call counts the allocation in its time.
    // Its size is a whole number of records, which keeps every full read after the header aligned
    // to record boundaries.
    static std::vector<char> buffer(std::size_t(chlist::kRecordSize) * 4096);
    QElapsedTimer timer;
    timer.start();
    const QByteArray in = QFile::encodeName(input);
    const QByteArray out = QFile::encodeName(output);
    const QByteArray temporary = out + ".raw-tmp";
    const int from = ::open(in.constData(), O_RDONLY | O_CLOEXEC);
    // O_TRUNC discards whatever an interrupted pass may have left under this name.
    const int to = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (from < 0 || to < 0)
        qFatal("raw pass: cannot open %s or %s", in.constData(), temporary.constData());
    // read() may return fewer bytes than asked, so this loops until the buffer is full or the file
    // ends. A result below `size` therefore means the end of the file, and a short read can't
    // shift the record offsets used for patching.
    auto readFull = [&](char *at, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(from, at + got, size - got);
            if (n < 0)
                qFatal("raw pass: read failed");
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        return got;
    };
    // write() may also accept only part of the data, so the rest is offered again from where it
    // stopped.
    auto writeFull = [&](const char *at, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(to, at + done, size - done);
            if (n <= 0)
                qFatal("raw pass: write failed");
            done += std::size_t(n);
        }
    };
    // The header goes through unpatched and has to be consumed first: only then does offset 0 of
    // each later buffer fall on the start of a record.
    writeFull(buffer.data(), readFull(buffer.data(), chlist::kHeaderSize));
    std::uint16_t number = 0;
    for (std::size_t got; (got = readFull(buffer.data(), buffer.size())) > 0;) {
        // The condition leaves an incomplete record at the end of the file unpatched, though it is
        // still copied. The numbers only have to be plausible and simply cycle: record 999 gets
        // 999, record 1000 gets 0, which setRecordChannelNumber stores as kNoChannelNumber, and
        // record 1001 gets 1.
        for (std::size_t at = 0; at + chlist::kRecordSize <= got; at += chlist::kRecordSize)
            chlist::setRecordChannelNumber(buffer.data() + at, ++number % 1000);
        writeFull(buffer.data(), got);
    }
    ::close(from);
    // The order matters: the data is synced before the rename, so the output name never points at
    // contents that have not reached the disk. The || chain stops at the first failure, so a
    // failed sync or close leaves the old output in place.
    if (::fdatasync(to) != 0 || ::close(to) != 0 || ::rename(temporary.constData(), out.constData()) != 0)
        qFatal("raw pass: cannot complete %s", out.constData());
    // A rename changes the folder, not the file, so it survives a power loss only once the folder
    // itself is synced. This sync is part of the measured time.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(output).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        qFatal("raw pass: cannot sync the folder");
    ::close(folder);
    return bench::elapsedMs(timer);
}

// One fdatasync of a small write to a file in the working folder: the unit
// of every durable commit, measured in the same run as the rest.
double syncMs(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        qFatal("cannot open %s", qPrintable(path));
    std::vector<double> samples;
    for (int i = 0; i < 20; ++i) {
        // The value changes on each pass, so there is new data for every sync.
        const char byte = char(i);
        if (::pwrite(fd, &byte, 1, 0) != 1)
            qFatal("cannot write %s", qPrintable(path));
        // Started after the write, so the sample holds the sync alone.
        QElapsedTimer timer;
        timer.start();
        if (::fdatasync(fd) != 0)
            qFatal("cannot sync %s", qPrintable(path));
        samples.push_back(bench::elapsedMs(timer));
    }
    ::close(fd);
    return median(samples);
}

// From a change of the channel view to the first screenful of the grid's
// model ready to paint.
double firstScreenMs(ops::Session &session, const std::function<void()> &change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    // A new model is built on every call, inside the timed part, so its construction and sync()
    // count towards the figure.
    TableModel model(session.table2, {{QStringLiteral("ChNo"), QStringLiteral("№ канала")},
                                      {QStringLiteral("ChName"), QStringLiteral("Название канала")}});
    model.sync();
    // A view with fewer than 30 rows is read whole, and an empty one reads no cells.
    const int rows = std::min(model.rowCount(), 30);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            model.index(r, c).data();
    return bench::elapsedMs(timer);
}

// Measures one size and prints a single RESULT line on stdout for the parent to parse. The return
// value becomes the exit code: 1 means an export was wrong and no figures were printed.
int child(int channels, int runs)
{
    // Declared before the session, so it is destroyed after it, and the folder goes only once the
    // session is gone.
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        qFatal("no temporary folder");
    const QString input = dir.filePath(QStringLiteral("chlist.chl"));
    const QString output = dir.filePath(QStringLiteral("out.chl"));
    {
        // The enclosing block closes the file, which flushes its buffer, before the first import
        // opens it.
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the input");
        // Streaming matters here because the list is generated in the process whose peak memory is
        // reported: a list built whole in memory would raise that peak.
        bench::generateChannelList(channels, [&](const QByteArray &bytes) {
            if (file.write(bytes) != bytes.size())
                qFatal("cannot write the input");
        });
    }

    std::map<QString, std::vector<double>> figures;
    double rssMb = 0;
    // One session serves all the runs, so every import after the first replaces the rows of the
    // run before.
    ops::Session session;
    for (int run = 0; run < runs; ++run) {
        const bench::RoundTripTimes t = bench::runRoundTrip(session, input, output);
        // The first round trip's peak, before the check below reads whole files.
        if (run == 0)
            rssMb = peakRssMb();
        QFile in(input), out(output);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::ReadOnly);
        const QString problem = bench::checkExport(in.readAll(), out.readAll());
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "WRONG EXPORT at %d channels: %s\n", channels, qPrintable(problem));
            return 1;
        }
        // These keys become the field names in the RESULT line, and main() looks the values up by
        // the same names, so a key has to be changed in both places.
        figures["import"].push_back(t.importMs);
        figures["select"].push_back(t.selectLargestMs);
        figures["number"].push_back(t.numberLargestMs);
        figures["export"].push_back(t.exportMs);
        figures["roundtrip"].push_back(t.totalMs);
        figures["largest"].push_back(t.largestView);
        // The raw pass runs in the same folder and the same run as the round trip, so the ratios
        // compare both under similar disk conditions.
        figures["baseline"].push_back(rawPassMs(input, dir.filePath(QStringLiteral("baseline.chl"))));
        figures["fdatasync"].push_back(syncMs(dir.filePath(QStringLiteral("sync-probe"))));

        // The channel grid: every row unfiltered, then the largest satellite.
        figures["gridAll"].push_back(firstScreenMs(session, [&] { session.table2.setFiltered(false); }));
        store::Table &satellites = session.table1;
        // Searches for the satellite whose view is as large as the largest one runRoundTrip saw.
        // The break leaves table1 on that row, and the timed selection below relies on it.
        for (int row = 0; row < satellites.recordCount(); ++row) {
            satellites.moveTo(row);
            session.table2.setFilter(QString());
            ops::selectSatellite(session);
            if (session.table2.recordCount() == t.largestView)
                break;
        }
        // The reset is repeated outside the timer, so the figure covers only the selection and the
        // first screenful.
        session.table2.setFilter(QString());
        figures["gridLargest"].push_back(firstScreenMs(session, [&] { ops::selectSatellite(session); }));
    }
    std::printf("RESULT channels=%d", channels);
    // The map yields the names in alphabetical order. That is harmless, since the parent reads the
    // fields by name and not by place.
    for (const auto &[name, values] : figures)
        std::printf(" %s=%.3f", qPrintable(name), median(values));
    // Numbering has a bound for every run, not only the median.
    std::printf(" numberMax=%.3f", *std::max_element(figures["number"].begin(), figures["number"].end()));
    std::printf(" rssMb=%.1f\n", rssMb);
    return 0;
}

} // namespace

// Plays two roles. Started by a user it is the parent, which launches this same program once per
// size and prints the table; with --child it measures one size and exits.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Returns the argument after `name`, or the fallback if the name is absent or comes last with
    // nothing after it.
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const int runs = option(QStringLiteral("--runs"), QStringLiteral("5")).toInt();
    // Must come before any other output: the parent accepts a child's stdout only if it begins
    // with RESULT.
    if (args.contains(QStringLiteral("--child")))
        return child(option(QStringLiteral("--child"), QStringLiteral("1000")).toInt(), runs);

    const QStringList sizes =
        option(QStringLiteral("--sizes"), QStringLiteral("1000,5000,65535,262144")).split(QLatin1Char(','));
    const QString chart = option(QStringLiteral("--chart"), QString());
    std::printf("Medians of %d runs; times in ms; peakMB: the peak resident set of the process during its first "
                "round trip.\n\n",
                runs);
    std::printf("%9s %8s %8s %8s %8s %8s %9s %8s %7s %7s %7s %8s %7s %7s %8s %8s\n", "channels", "import", "select",
                "number", "numMax", "export", "roundtrip", "raw", "imp/raw", "exp/raw", "rt/raw", "us/chan", "sync",
                "peakMB", "gridAll", "gridSat");
    QList<QMap<QString, double>> rows;
    for (const QString &size : sizes) {
        QProcess process;
        // A child's error messages go straight to the terminal, while its stdout stays captured
        // for parsing.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), size, QStringLiteral("--runs"), QString::number(runs)});
        // -1 waits without a limit; the default of 30 seconds could cut off a large size.
        process.waitForFinished(-1);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // One failed size ends the whole benchmark, without the remaining sizes or the chart.
        if (process.exitCode() != 0 || !text.startsWith(QStringLiteral("RESULT"))) {
            std::fprintf(stderr, "the run of %s channels failed\n", qPrintable(size));
            return 1;
        }
        QMap<QString, double> row;
        // mid(1) skips the word RESULT. Each other piece splits at its equals sign:
        // "import=12.345" is stored as 12.345 under "import".
        for (const QString &pair : text.trimmed().split(QLatin1Char(' ')).mid(1))
            row[pair.section(QLatin1Char('='), 0, 0)] = pair.section(QLatin1Char('='), 1).toDouble();
        rows << row;
        const double n = row["channels"];
        // us/chan turns milliseconds into microseconds per channel: 131.07 ms for 65535 channels
        // is 131070 / 65535 = 2.00.
        std::printf("%9.0f %8.1f %8.2f %8.2f %8.2f %8.1f %9.1f %8.1f %7.2f %7.2f %7.2f %8.2f %7.2f %7.1f %8.2f %8.2f\n",
                    n, row["import"], row["select"], row["number"], row["numberMax"], row["export"], row["roundtrip"],
                    row["baseline"], row["import"] / row["baseline"], row["export"] / row["baseline"],
                    row["roundtrip"] / row["baseline"], row["roundtrip"] * 1000 / n, row["fdatasync"], row["rssMb"],
                    row["gridAll"], row["gridLargest"]);
        // Shows each row as soon as its size is done, even when stdout is a pipe and would be
        // buffered.
        std::fflush(stdout);
    }
    std::printf("\nselect/number: the largest satellite's view (numMax: the slowest run's number); raw: one streamed "
                "pass that reads the list, patches "
                "the number bytes, writes a temporary file, syncs it, renames it and syncs the folder; x/raw: "
                "ratios to it in the same run; sync: one fdatasync of a small write; gridAll/gridSat: first "
                "screenful of the channel grid's model, unfiltered and for the largest satellite.\n");

    if (!chart.isEmpty()) {
        QTemporaryDir dir;
        QFile data(dir.filePath(QStringLiteral("data")));
        data.open(QIODevice::WriteOnly);
        // Writes channels, round trip and raw pass as columns 1 to 3, the last two in microseconds
        // per channel; the plot command picks them by number.
        for (const auto &row : rows)
            data.write(QStringLiteral("%1 %2 %3\n")
                           .arg(row["channels"])
                           .arg(row["roundtrip"] * 1000 / row["channels"])
                           .arg(row["baseline"] * 1000 / row["channels"])
                           .toUtf8());
        // Flushes the data, which gnuplot opens by name from another process.
        data.close();
        const QString script =
            QStringLiteral("set terminal png size 640,400; set output '%1';"
                           "set logscale xy; set xlabel 'channels'; set ylabel 'microseconds per channel';"
                           "set key top right; set grid;"
                           "set title 'Round trip (import, number every satellite, export) per channel';"
                           "plot '%2' using 1:2 with linespoints title 'round trip',"
                           " '%2' using 1:3 with linespoints title 'raw pass (stream, patch, write, sync)'")
                .arg(QFileInfo(chart).absoluteFilePath(), data.fileName());
        // execute() waits for gnuplot, so the temporary data file outlives the plotting. It
        // returns a negative value if the program can't be started, so a missing gnuplot also ends
        // up here. The table is already printed, so the exit code stays 0.
        if (QProcess::execute(QStringLiteral("gnuplot"), {QStringLiteral("-e"), script}) != 0)
            std::fprintf(stderr, "gnuplot failed; no chart written\n");
    }
    return 0;
}
