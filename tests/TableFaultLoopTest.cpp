// Fault loops over the working tables, as SQLite tests itself: through a
// VFS shim, the Nth I/O call of an Import, a Numbering (plain, from a start
// number, with the numbers of an earlier list) and an Export fails, for
// every N until the operation runs untouched, once and for good; and the
// power goes at every sync point of an Import and each Numbering, and once
// more after each has reported success. After each: a clear message, both
// files pass integrity_check, the tables are all-old or all-new and agree
// with each other, nothing was set aside, the next start works, and no
// journal is left; for Export, the target is the old file or the new one.
//
// The lists are small in the normal test command; VELMORA_FAULT_EXHAUSTIVE=1
// runs the same loops over lists of 1,800 and 3,000 channels.

#include "../bench/Generator.h"
#include "FaultVfs.h"
#include "Fixtures.h"
#include "TableFiles.h"
#include "TableWalk.h"
#include "operations/NumberingChoices.h"
#include "operations/Operations.h"
#include "platform/System.h"
#include "store/FolderLock.h"
#include "store/Reasons.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

using fixtures::ChlistBuilder;
using fixtures::WorkDir;
using tablefiles::State;

namespace {

bool exhaustive()
{
    return qEnvironmentVariableIntValue("VELMORA_FAULT_EXHAUSTIVE") != 0;
}

QByteArray makeList(int channels, int satellites, std::uint64_t seed)
{
    if (exhaustive())
        return bench::makeChannelList(channels * 60, seed);
    ChlistBuilder list;
    for (int k = 0; k < satellites; ++k)
        list.satellite(std::size_t(k), std::uint16_t(300 + k),
                       "Sat" + QByteArray::number(k) + "-" + QByteArray::number(seed));
    for (int i = 0; i < channels; ++i)
        list.channel(std::uint16_t(300 + (i * 7 + int(seed)) % satellites), i % 5 != 0,
                     "ch" + QByteArray::number((i * 37 + int(seed)) % 101));
    return list.bytes();
}

// The table files of a folder, to put back before each run: with the
// channel table's log, which holds the commits made since the last
// checkpoint while a session has the tables open.
struct Snapshot {
    QByteArray channels, channelLog, satellites;
};

Snapshot take(const WorkDir &dir)
{
    return {fixtures::readFile(dir.path("CHBASE.DB")), fixtures::readFile(dir.path("CHBASE.DB-wal")),
            fixtures::readFile(dir.path("SATNAME.db"))};
}

void put(const WorkDir &dir, const Snapshot &snapshot)
{
    QDir folder(dir.path(""));
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        if (!name.endsWith(QLatin1String(".chl")))
            folder.remove(name);
    fixtures::writeFile(dir.path("CHBASE.DB"), snapshot.channels);
    if (!snapshot.channelLog.isEmpty())
        fixtures::writeFile(dir.path("CHBASE.DB-wal"), snapshot.channelLog);
    fixtures::writeFile(dir.path("SATNAME.db"), snapshot.satellites);
}

// Files beside the tables other than the channel table's own log and its
// index, which stay while the tables are open (and on Windows the folder
// lock's file, which stays: the lock is a byte range of it).
QStringList leftovers(const WorkDir &dir)
{
    QStringList found;
    for (const QString &name : QDir(dir.path("")).entryList(QDir::Files | QDir::Hidden))
        if (!name.endsWith(QLatin1String(".chl")) && name != QLatin1String("CHBASE.DB")
            && name != QLatin1String("SATNAME.db") && name != QLatin1String("CHBASE.DB-wal")
            && name != QLatin1String("CHBASE.DB-shm")
#ifdef _WIN32
            && name != QLatin1String(".velmora-numerate.lock")
#endif
        )
            found << name;
    return found;
}

// A message that says which table and file it is about.
bool clear(const QString &message, const WorkDir &dir)
{
    // A table's message, possibly after the news that the file was saved.
    return (message.startsWith(QLatin1String("Table1: ")) || message.startsWith(QLatin1String("Table2: "))
            || message.contains(QStringLiteral(" сохранён, но список каналов не удалось показать снова: Table2: ")))
           && (message.contains(QDir::toNativeSeparators(dir.path("CHBASE.DB")))
               || message.contains(QDir::toNativeSeparators(dir.path("SATNAME.db"))));
}

// What each run is checked against.
struct Expect {
    State before, after;
    QByteArray targetBefore, targetAfter; // Export only
};

// The checks after one run that met a fault. `message` is what the
// operation reported (empty for success), nothing when the process died
// with the power.
void checkRun(const WorkDir &dir, const QString &what, const std::optional<QString> &reported, const Expect &expect)
{
    SCOPED_TRACE(what.toStdString());
    const QString message = reported.value_or(QStringLiteral("(no answer)"));
    if (reported && !message.isEmpty()) {
        EXPECT_TRUE(clear(message, dir)) << message.toStdString();
    }
    const State now = tablefiles::state(dir.path(""));
    EXPECT_EQ(now.satIntegrity, "ok");
    EXPECT_EQ(now.chIntegrity, "ok");
    if (message.isEmpty())
        EXPECT_EQ(now, expect.after) << "reported done, so it must be all there";
    else
        EXPECT_TRUE(now == expect.before || now == expect.after) << now;
    if (!expect.targetAfter.isEmpty()) {
        const QByteArray target = fixtures::readFile(dir.path("target.chl"));
        if (message.isEmpty()) {
            EXPECT_EQ(fixtures::difference(target, expect.targetAfter), "");
        } else {
            EXPECT_TRUE(target == expect.targetBefore || target == expect.targetAfter) << target.size();
        }
        // A message after the new file is in place says it was saved.
        if (!message.isEmpty() && target == expect.targetAfter) {
            EXPECT_TRUE(message.contains(QStringLiteral(" сохранён"))
                        && !message.contains(QStringLiteral(" не сохранён")))
                << message.toStdString();
        }
    }
    // Nothing healthy was set aside; the next start works, and so does the
    // next Import, after which no journal is left.
    EXPECT_EQ(QDir(dir.path("")).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
    ops::Session next;
    EXPECT_EQ(fixtures::errorOf([&] {
                  next.table1.open();
                  next.table2.open();
                  next.table2.recordCount();
                  ops::importFile(next, dir.path("old.chl"));
              }),
              QString());
    EXPECT_EQ(next.notice, QString());
    // A save keeps a backup of the file it replaced, only beside the new one.
    QStringList found = leftovers(dir);
    if (!expect.targetAfter.isEmpty() && fixtures::readFile(dir.path("target.chl")) == expect.targetAfter)
        found.removeAll(QStringLiteral("target.chl.bak"));
    EXPECT_EQ(found, QStringList()) << message.toStdString();
}

// The three operations, each from a set-up that is not under test.
struct Operation {
    const char *name;
    std::function<void(ops::Session &)> setUp;
    std::function<void(ops::Session &)> run;
    Snapshot start;
    Expect expect;
};

class TableFaultLoops : public ::testing::Test {
protected:
    void SetUp() override
    {
        faultvfs::install();
        fixtures::writeFile(dir.path("old.chl"), makeList(30, 3, 1));
        fixtures::writeFile(dir.path("new.chl"), makeList(50, 4, 2));
        fixtures::writeFile(dir.path("target.chl"), QByteArray("the old target"));

        std::optional<ops::Session> session(std::in_place);
        ops::Session &s = *session;
        ops::importFile(s, dir.path("new.chl"));
        newImported = take(dir);
        newState = tablefiles::state(dir.path(""));
        s.table1.first();
        ops::selectSatellite(s);
        ops::numberChannels(s);
        numbered = take(dir);
        numberedState = tablefiles::state(dir.path(""));
        ops::exportFile(s, dir.path("exported.chl"));
        exported = fixtures::readFile(dir.path("exported.chl"));
        ops::importFile(s, dir.path("old.chl"));
        oldImported = take(dir);
        oldState = tablefiles::state(dir.path(""));
        header = exported.left(qsizetype(chlist::kHeaderSize));
        session.reset();

        put(dir, numbered);
        {
            ops::Session t;
            t.table1.open();
            t.table1.first();
            ops::selectSatellite(t);
            fixtures::next(t.table2);
            t.table2.edit();
            t.table2.setText(QStringLiteral("ChNo"), QStringLiteral("4242"));
            t.table2.post();
        }
        typedState = tablefiles::state(dir.path(""));
        ASSERT_TRUE(typedState.channels.contains("/4242.0/")) << typedState;

        // The numbers of the exported list for every satellite, and
        // numbering from a start number, each from the new list imported.
        for (auto [state, numbering] :
             {std::pair{&earlierState, std::function<void(ops::Session &)>([this](ops::Session &t) {
                            ops::numberFromEarlierList(t, dir.path("exported.chl"));
                        })},
              std::pair{&fromStartState, std::function<void(ops::Session &)>(
                                             [](ops::Session &t) { ops::numberChannelsFrom(t, 100); })}}) {
            put(dir, newImported);
            {
                ops::Session t;
                t.table1.open();
                t.table1.first();
                ops::selectSatellite(t);
                numbering(t);
            }
            *state = tablefiles::state(dir.path(""));
            ASSERT_FALSE(*state == newState);
        }
        ASSERT_FALSE(oldState == newState);
        ASSERT_FALSE(newState == numberedState);
    }
    void TearDown() override
    {
        faultvfs::failAt(0, false);
        faultvfs::failWith(EIO);
        faultvfs::uninstall();
    }

    std::vector<Operation> operations()
    {
        auto selectFirst = [](ops::Session &s) {
            s.table1.open();
            s.table1.first();
            ops::selectSatellite(s);
        };
        return {
            {"Import",
             [](ops::Session &) {},
             [this](ops::Session &s) { ops::importFile(s, dir.path("new.chl")); },
             oldImported,
             {oldState, newState, {}, {}}},
            {"Numbering",
             selectFirst,
             [](ops::Session &s) { ops::numberChannels(s); },
             newImported,
             {newState, numberedState, {}, {}}},
            // A number typed into the channel grid: a commit of one file
            // only, outside any transaction of the operations.
            {"Typed number",
             [selectFirst](ops::Session &s) {
                 selectFirst(s);
                 fixtures::next(s.table2);
             },
             [](ops::Session &s) {
                 s.table2.edit();
                 s.table2.setText(QStringLiteral("ChNo"), QStringLiteral("4242"));
                 s.table2.post();
             },
             numbered,
             {numberedState, typedState, {}, {}}},
            {"Numbers from an earlier list",
             selectFirst,
             [this](ops::Session &s) { ops::numberFromEarlierList(s, dir.path("exported.chl")); },
             newImported,
             {newState, earlierState, {}, {}}},
            {"Start number",
             selectFirst,
             [](ops::Session &s) { ops::numberChannelsFrom(s, 100); },
             newImported,
             {newState, fromStartState, {}, {}}},
            {"Export",
             [this, selectFirst](ops::Session &s) {
                 s.keptHeader = header; // as imported earlier in the run
                 selectFirst(s);
             },
             [this](ops::Session &s) { ops::exportFile(s, dir.path("target.chl")); },
             numbered,
             {numberedState, numberedState, QByteArray("the old target"), exported}},
        };
    }

    // Thousands of runs: in memory where the system offers a folder there.
    WorkDir dir{QStringLiteral("/dev/shm")};
    Snapshot oldImported, newImported, numbered;
    State oldState, newState, numberedState, typedState, earlierState, fromStartState;
    QByteArray exported, header;
};

} // namespace

TEST_F(TableFaultLoops, EveryIoCallFailing)
{
    for (const Operation &op : operations()) {
        for (const bool persistent : {false, true}) {
            std::set<QString> kinds; // the messages, without the paths
            long n = 1;
            for (;; ++n) {
                put(dir, op.start);
                fixtures::writeFile(dir.path("target.chl"), QByteArray("the old target"));
                QString message;
                {
                    ops::Session s;
                    op.setUp(s);
                    faultvfs::failAt(n, persistent);
                    message = fixtures::errorOf([&] { op.run(s); });
                    if (!s.notice.isEmpty())
                        ADD_FAILURE() << "set aside: " << s.notice.toStdString() << " after " << message.toStdString();
                }
                if (!message.isEmpty())
                    kinds.insert(QString(message).remove(dir.path("")));
                const bool hit = faultvfs::faultHit();
                faultvfs::failAt(0, false);
                if (!hit) {
                    EXPECT_EQ(message, QString()) << op.name << ": untouched, it must succeed";
                    break;
                }
                checkRun(dir,
                         QStringLiteral("%1, call %2 failing%3")
                             .arg(QLatin1String(op.name))
                             .arg(n)
                             .arg(persistent ? QStringLiteral(" for good") : QString()),
                         message, op.expect);
                if (HasFailure())
                    return;
            }
            std::printf("fault loop %s (%s): %ld fault points; messages: %s\n", op.name,
                        persistent ? "for good" : "once", n - 1,
                        qPrintable(QStringList(kinds.begin(), kinds.end()).join(" | ")));
            EXPECT_GT(n, 1);
        }
    }
}

// The reason a message gives is the system's own, as the engine saw it: a
// write refused for the user's disk quota says so. Where the engine repeats
// a failure from memory, it no longer knows the system's error: the message
// says "a disk error" then, never a reason of some other call.
TEST_F(TableFaultLoops, TheSystemsReasonReachesTheMessage)
{
    faultvfs::failWith(platform::kQuotaExceeded);
    const Operation numbering = operations()[1];
    const QString quota = QStringLiteral(" (%1)").arg(store::reasonForErrno(platform::kQuotaExceeded));
    const QString diskError = QStringLiteral(" (%1)").arg(store::reasonForErrno(EIO));
    long withQuota = 0;
    for (long n = 1;; ++n) {
        put(dir, numbering.start);
        QString message;
        {
            ops::Session s;
            numbering.setUp(s);
            faultvfs::failAt(n, false);
            message = fixtures::errorOf([&] { numbering.run(s); });
        }
        const bool hit = faultvfs::faultHit();
        faultvfs::failAt(0, false);
        if (!hit)
            break;
        if (message.isEmpty())
            continue;
        withQuota += message.contains(quota);
        EXPECT_TRUE(message.contains(quota) || message.contains(diskError))
            << "call " << n << ": " << message.toStdString();
    }
    EXPECT_GT(withQuota, 0);
}

TEST_F(TableFaultLoops, PowerCutAtEverySyncPoint)
{
    for (const Operation &op : operations()) {
        if (std::string(op.name) == "Export")
            continue; // reads the tables only: no sync point of theirs
        for (const bool writesReachedDisk : {false, true}) {
            const QString variant =
                writesReachedDisk ? QStringLiteral("unsynced writes kept") : QStringLiteral("unsynced writes lost");
            long k = 1;
            for (;; ++k) {
                put(dir, op.start);
                faultvfs::startPowerCutMode(k, writesReachedDisk);
                {
                    ops::Session s;
                    op.setUp(s);
                    fixtures::errorOf([&] { op.run(s); });
                }
                const bool cut = faultvfs::cutHappened();
                faultvfs::restoreAfterCut();
                if (!cut)
                    break;
                // The process is gone with the power: whatever it reported,
                // the tables must be whole, old or new.
                checkRun(dir,
                         QStringLiteral("%1, power cut at sync %2, %3").arg(QLatin1String(op.name)).arg(k).arg(variant),
                         std::nullopt, op.expect);
                if (HasFailure())
                    return;
            }
            // And once the operation has reported success: it must last.
            put(dir, op.start);
            faultvfs::startPowerCutMode(0, writesReachedDisk);
            QString message;
            {
                ops::Session s;
                op.setUp(s);
                message = fixtures::errorOf([&] { op.run(s); });
                faultvfs::cutNow();
            }
            faultvfs::restoreAfterCut();
            EXPECT_EQ(message, QString());
            checkRun(dir, QStringLiteral("%1, power cut after success, %2").arg(QLatin1String(op.name), variant),
                     QString(), op.expect);
            std::printf("power cuts %s (%s): %ld sync points + 1 after success\n", op.name, qPrintable(variant), k - 1);
            EXPECT_GT(k, 1);
        }
    }
}
