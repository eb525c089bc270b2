// Every system call on the channel list file failed in turn, and a power
// cut at every sync point, over a whole Export, for N = 1, 2, 3, ... until
// the operation runs without meeting the fault. After each run: a clear
// message, the target is the old file or the complete new one, the folder
// holds nothing extra, and a backup exists only beside a successful save.
// Each run is judged by what a power cut would leave, on POSIX's rule that
// a name is on the disk once its folder is synced (and read through /proc
// by inode), and one target is given to another owner.
//
// The lists are small so that the loops fit the test command; set
// VELMORA_FAULT_EXHAUSTIVE=1 to run them over 20,000 channels (about a minute), or
// VELMORA_FAULT_CHANNELS to any size.

#include "FaultLoopLists.h"
#include "FileState.h"
#include "Fixtures.h"
#include "operations/FileError.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

#include <pwd.h>

using faultloop::loopChannels;
using faultloop::writeList;
using fixtures::errorOf;
using fixtures::WorkDir;

namespace {

// The target: a new name, a file, a file with a backup beside it, a file
// of another owner (whose owner the save gives back: root only), a file
// whose backup holds the same list (the backup then stays as it is).
enum class Target { New, Existing, ExistingWithBackup, OtherOwner, ExistingWithSameBackup };

struct FileSystem {
    const char *name;
    bool noTmpfile;
    bool noLinks;
};

const FileSystem kFileSystems[] = {
    {"Tmpfile", false, false},   // unnamed temporary file, hard-linked backup
    {"NamedTemp", true, false},  // no O_TMPFILE: a named temporary file
    {"NoHardLinks", true, true}, // no hard links either: the backup is a synced copy
};

[[maybe_unused]] void PrintTo(const FileSystem &fs, std::ostream *os)
{
    *os << fs.name;
}

[[maybe_unused]] void PrintTo(Target target, std::ostream *os)
{
    *os << int(target);
}

// A list imported and numbered, the file Export makes of it, and a folder
// out/ set up afresh for each run with the target (and its neighbours) as
// they were before.
class ExportFaults : public ::testing::TestWithParam<std::tuple<FileSystem, Target>> {
protected:
    void SetUp() override
    {
        std::tie(fs, target) = GetParam();
        nobody = ::getpwnam("nobody");
        if (target == Target::OtherOwner && (::geteuid() != 0 || !nobody))
            GTEST_SKIP() << "only root may give a file to another owner";
        writeList(dir.path("chlist.chl"), loopChannels(), 3);
        ops::importFile(s, dir.path("chlist.chl"));
        s.table2.open();
        ops::numberChannels(s);
        ops::exportFile(s, dir.path("reference.chl"));
        fresh = "file " + fixtures::readFile(dir.path("reference.chl"));
        out = dir.path("out");
        path = out + "/target.chl";
        prepareFolder();
        before = filestate::snapshot(out);
        after = {{"target.chl", fresh}};
        if (target != Target::New)
            after.insert("target.chl.bak", old);
    }

    void prepareFolder()
    {
        QDir(out).removeRecursively();
        QDir().mkdir(out);
        if (target != Target::New)
            fixtures::writeFile(path, old.mid(5));
        if (target == Target::ExistingWithBackup)
            fixtures::writeFile(path + ".bak", "the older list");
        if (target == Target::ExistingWithSameBackup)
            fixtures::writeFile(path + ".bak", old.mid(5));
        if (target == Target::OtherOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }

    // Saves to the target with the Nth call failing (and every later one
    // when `persistent`) on this case's file system; tells the message.
    QString exportFailing(filestate::FailingCalls &failing, long n, bool persistent)
    {
        failing.failAt = n;
        failing.persistent = persistent;
        failing.code = n % 2 ? EIO : ENOSPC;
        failing.noTmpfile = fs.noTmpfile;
        failing.noLinks = fs.noLinks;
        platform::ScopedFileSystem use(failing);
        const std::optional<ops::FileError> error = fixtures::fileErrorOf([&] { ops::exportFile(s, path); });
        // A failed call's errno travels with the error: the one injected.
        if (error) {
            EXPECT_EQ(error->code(), failing.code) << error->message().toStdString();
        }
        return error ? error->message() : QString();
    }

    // The message names the file it is about (the target, its backup or a
    // working table checked against it) and the reason.
    bool clear(const QString &message, int code) const
    {
        return (message.contains(ops::nativePath(path)) || message.contains(ops::nativePath(dir.path("CHBASE.DB")))
                || message.contains(ops::nativePath(dir.path("SATNAME.db"))))
               && message.contains(store::reasonForErrno(code));
    }

    FileSystem fs{};
    Target target{};
    const passwd *nobody = nullptr;
    WorkDir dir;
    ops::Session s;
    QByteArray fresh;
    const QByteArray old = "file " + QByteArray("the old list ").repeated(100);
    QString out, path;
    filestate::Snapshot before, after;
};

} // namespace

TEST_P(ExportFaults, EveryCallFailedInTurnAndAPowerCutAtEverySync)
{
    long faults = 0, cuts = 0;
    for (long n = 1;; ++n) {
        prepareFolder();
        filestate::DurableCalls durable(out);
        durable.atSync = [&] {
            // The power goes now: what is on the disk is all old or all new.
            const filestate::Snapshot cut = durable.afterPowerCut();
            EXPECT_TRUE(cut == before || cut == after) << "power cut at sync " << durable.syncPoints << " of run " << n
                                                       << ": " << filestate::differences(cut, before);
            ++cuts;
        };
        filestate::FailingCalls failing(durable);
        const QString message = exportFailing(failing, n, false);
        const filestate::Snapshot now = filestate::snapshot(out);
        const filestate::Snapshot onDisk = durable.afterPowerCut();
        const std::string at = "call " + std::to_string(n) + " (" + failing.failedCall + ")";
        if (failing.calls < n) { // ran to the end without meeting the fault
            EXPECT_EQ(message, QString()) << at;
            EXPECT_EQ(now, after) << filestate::differences(now, after);
            EXPECT_EQ(onDisk, after) << "a reported save survives a power cut: "
                                     << filestate::differences(onDisk, after);
            break;
        }
        ++faults;
        EXPECT_TRUE(clear(message, failing.code)) << at << ": " << message.toStdString();
        if (message.startsWith(QStringLiteral("Файл %1 сохранён, но").arg(ops::nativePath(path)))) {
            // The folder could not be synced: the new file is in place but
            // may not be on the disk yet, and the message says so.
            EXPECT_EQ(failing.failedCall, "fsync") << at;
            EXPECT_EQ(now, after) << at << ": " << filestate::differences(now, after);
            EXPECT_EQ(onDisk, before) << at << ": " << filestate::differences(onDisk, before);
            continue;
        }
        EXPECT_EQ(now, before) << at << ", the folder changed: " << filestate::differences(now, before);
        EXPECT_EQ(onDisk, before) << at << ": " << filestate::differences(onDisk, before);
    }
    std::cout << "[ figures  ] " << loopChannels() << " channels: " << faults << " failed calls, " << cuts
              << " power cuts\n";
    RecordProperty("failed_calls", int(faults));
    RecordProperty("power_cuts", int(cuts));
    EXPECT_GT(faults, 5);
}

// Every call from the Nth on fails, as on a disk that has gone bad: even
// the clean-up after the first failure fails. A temporary name may then be
// left behind, but nothing is lost: the target is the old file or the
// complete new one, the old content is still in the folder, and a backup is
// a whole earlier file.
TEST_P(ExportFaults, EveryCallFromTheNthOnFailingLosesNothing)
{
    long faults = 0, leftovers = 0;
    for (long n = 1;; ++n) {
        prepareFolder();
        filestate::DurableCalls durable(out);
        filestate::FailingCalls failing(durable);
        const QString message = exportFailing(failing, n, true);
        const std::string at = "calls from " + std::to_string(n) + " (" + failing.failedCall + ")";
        const filestate::Snapshot now = filestate::snapshot(out);
        if (failing.calls < n) {
            EXPECT_EQ(message, QString()) << at;
            EXPECT_EQ(now, after) << filestate::differences(now, after);
            break;
        }
        ++faults;
        EXPECT_TRUE(clear(message, failing.code)) << at << ": " << message.toStdString();
        leftovers += now.size() > before.size();
        for (const filestate::Snapshot &folder : {now, durable.afterPowerCut()}) {
            const QByteArray targetNow = folder.value("target.chl", "absent");
            EXPECT_TRUE(targetNow == before.value("target.chl", "absent") || targetNow == fresh) << at;
            if (target != Target::New) {
                EXPECT_TRUE(folder.values().contains(old)) << at << ": the old list is lost";
            }
            if (folder.contains("target.chl.bak")) {
                EXPECT_TRUE(folder.value("target.chl.bak") == before.value("target.chl.bak")
                            || folder.value("target.chl.bak") == old)
                    << at;
            }
        }
    }
    std::cout << "[ figures  ] " << loopChannels() << " channels: " << faults << " runs, " << leftovers
              << " left a temporary name\n";
    RecordProperty("failed_runs", int(faults));
    EXPECT_GT(faults, 5);
}

namespace {

std::string caseName(const ::testing::TestParamInfo<ExportFaults::ParamType> &info)
{
    const char *targets[] = {"NewName", "Existing", "ExistingWithBackup", "OtherOwner", "ExistingWithSameBackup"};
    return std::string(std::get<0>(info.param).name) + "_" + targets[int(std::get<1>(info.param))];
}

} // namespace

INSTANTIATE_TEST_SUITE_P(ListFile, ExportFaults,
                         ::testing::Combine(::testing::ValuesIn(kFileSystems),
                                            ::testing::Values(Target::New, Target::Existing, Target::ExistingWithBackup,
                                                              Target::OtherOwner, Target::ExistingWithSameBackup)),
                         caseName);
