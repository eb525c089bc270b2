// Every system call on the channel list file failed in turn: over the
// whole of Import's reading of the list, for N = 1, 2, 3, ... until the
// operation runs without meeting the fault. After each run: a clear message
// and the tables as they were. (The same over Export, with a power cut at
// every sync point: posix/ExportFaultsTest.cpp.)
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

using faultloop::loopChannels;
using faultloop::writeList;
using fixtures::errorOf;
using fixtures::WorkDir;

TEST(ImportFaults, EveryCallOnTheListFailedInTurn)
{
    WorkDir dir;
    writeList(dir.path("old.chl"), 3, 1);
    writeList(dir.path("new.chl"), loopChannels(), 2);
    QString newTables;
    {
        WorkDir other;
        ops::Session fresh;
        ops::importFile(fresh, dir.path("new.chl"));
        newTables = filestate::tableContent(other.path(""));
    }
    ops::Session s;
    ops::importFile(s, dir.path("old.chl"));
    const QString oldTables = filestate::tableContent(dir.path(""));
    const QByteArray oldHeader = *s.keptHeader;

    long faults = 0;
    for (long n = 1;; ++n) {
        filestate::FailingCalls failing(platform::files());
        failing.failAt = n;
        failing.code = n % 2 ? EIO : EACCES;
        QString message;
        {
            platform::ScopedFileSystem use(failing);
            // A failure of the list's file or of the tables' folder is a
            // file error, never the store's.
            const std::optional<ops::FileError> error =
                fixtures::fileErrorOf([&] { ops::importFile(s, dir.path("new.chl")); });
            message = error ? error->message() : QString();
            // The failed call's errno travels with the error.
            if (error) {
                EXPECT_EQ(error->code(), failing.code) << message.toStdString();
            }
        }
        const std::string at = "call " + std::to_string(n) + " (" + failing.failedCall + ")";
        if (failing.calls < n) { // ran to the end without meeting the fault
            EXPECT_EQ(message, QString());
            EXPECT_EQ(filestate::tableContent(dir.path("")), newTables) << at;
            break;
        }
        ++faults;
        EXPECT_TRUE(message.contains(store::reasonForErrno(failing.code))) << at << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(ops::nativePath(dir.path("new.chl")))
                    || message.contains(ops::nativePath(dir.path(""))))
            << at << ": " << message.toStdString();
        EXPECT_EQ(filestate::tableContent(dir.path("")), oldTables) << at;
        EXPECT_EQ(*s.keptHeader, oldHeader) << at;
    }
    std::cout << "[ figures  ] " << loopChannels() << " channels: " << faults << " failed calls\n";
    RecordProperty("failed_calls", int(faults));
    EXPECT_GT(faults, 5);
}
