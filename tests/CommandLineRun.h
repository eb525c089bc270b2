#pragma once
// What the command line's tests share: the sample list with a third
// satellite, the command line run in this process, and a test folder
// holding the list as chlist.chl with the default code page kept.

#include "Fixtures.h"
#include "chlist/ChannelList.h"
#include "chlist/Layout.h"
#include "cli/CommandLine.h"
#include "operations/Settings.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace cmdline {

// The shared sample list with a third satellite, 400 "HotBird" (the first
// one's name in another letter case, for choosing satellites by name),
// holding channel x, and a channel of no satellite (999) that no numbering
// may touch. Records: Zeta, alpha, One, Off, бета, x, orphan.
inline QByteArray threeSatelliteList()
{
    return fixtures::sampleList()
        .satellite(2, 400, "HotBird")
        .channel(400, true, "x")
        .channel(999, true, "orphan")
        .bytes();
}

// The sample with record i numbered numbers[i] (0 = none).
inline QByteArray numbered(const std::vector<std::uint16_t> &numbers)
{
    return fixtures::withNumbers(threeSatelliteList(), numbers);
}

// Runs the command line in this process.
struct CliRun {
    int code = -1;
    QString out, err;
};
inline CliRun runCli(QStringList arguments)
{
    arguments.prepend(QStringLiteral("velmora-numerate"));
    CliRun run;
    QTextStream out(&run.out), err(&run.err);
    run.code = cli::run(arguments, out, err);
    out.flush();
    err.flush();
    return run;
}

inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::writeFile(dir.path("chlist.chl"), threeSatelliteList());
        ops::saveCodePage(chlist::kDefaultCodePage);
    }
    fixtures::WorkDir dir;
};

} // namespace cmdline
