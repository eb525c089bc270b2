// Faults lose nothing: table files that are locked, read-only or foreign,
// and bad channel list files. (Exports that fail part-way and processes
// killed during Import, Numbering and Export: posix/ReliabilityChildTest.cpp.)

#include "Fixtures.h"
#include "ReliabilityTables.h"
#include "operations/FileError.h"
#include "operations/Operations.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

// A child process run as another user: POSIX only.
#ifndef _WIN32
#include "Child.h"

#include <pwd.h>
#endif

using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::WorkDir;
using reliability::smallFile;
using reliability::tables;
using namespace std::chrono_literals;

TEST(Reliability, TableFiles)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), smallFile());

    // Missing files are created.
    std::optional<ops::Session> s(std::in_place);
    ops::importFile(*s, dir.path("chlist.chl"));
    EXPECT_TRUE(QFile::exists(dir.path("CHBASE.DB")));
    EXPECT_TRUE(QFile::exists(dir.path("SATNAME.db")));

    // Locked by another process: a clear error after a bounded wait, and
    // the next try works once the lock is gone.
    fixtures::ShellLock holder(dir.path("SATNAME.db"));
    const auto started = std::chrono::steady_clock::now();
    const QString message = errorOf([&] { ops::importFile(*s, dir.path("chlist.chl")); });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(message.contains(QStringLiteral("locked"))) << message.toStdString();
    EXPECT_EQ(fixtures::errorCodeOf([&] { ops::importFile(*s, dir.path("chlist.chl")); }), SQLITE_BUSY);
    EXPECT_LT(waited, 10s);
    holder.release();
    ops::importFile(*s, dir.path("chlist.chl"));
    EXPECT_EQ(s->table1.recordCount(), 2);

#ifndef _WIN32
    // Read-only files: as root, modes do not bind, so a child process drops
    // to another user, for whom they are another user's files in a folder
    // it may not change: a clear error naming the file and its owner, and
    // the tables keep their rows. In a folder of one's own, they are set
    // aside and made afresh, naming the file that could not be written.
    // This process lets the working folder go first.
    s.reset();
    const child::Result readOnly = child::run([&] {
        QFile::setPermissions(dir.path("CHBASE.DB"),
                              QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        QFile::setPermissions(dir.path("SATNAME.db"),
                              QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        const bool asAnotherUser = geteuid() == 0;
        if (asAnotherUser) {
            QFile::setPermissions(dir.path(""),
                                  QFile::permissions(dir.path("")) | QFileDevice::ReadOther | QFileDevice::ExeOther);
            const passwd *nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                return 3;
        }
        ops::Session other;
        const QString text = errorOf([&] { ops::importFile(other, dir.path("chlist.chl")); });
        std::fprintf(stderr, "read-only tables: %s%s\n", qPrintable(text), qPrintable(other.notice));
        if (!asAnotherUser)
            return text.isEmpty() && other.notice.contains(QStringLiteral("закрыт для записи")) ? 0 : 1;
        return text.startsWith(QStringLiteral("Table")) && text.contains(QStringLiteral("не удалось отложить"))
                       && text.contains(QStringLiteral("принадлежит пользователю root"))
                   ? 0
                   : 1;
    });
    EXPECT_EQ(readOnly.exitCode, 0);
#else
    // Mode bits and another user are POSIX's: Windows keeps the rest.
    s.reset();
#endif
    QFile::setPermissions(dir.path("CHBASE.DB"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(dir.path("SATNAME.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(tables(dir).satellites, QStringLiteral("2:OldA/OldB"));
}

TEST(Reliability, BadChannelListFiles)
{
    ChlistBuilder allSlots;
    for (std::size_t k = 0; k < chlist::kSlotCount; ++k)
        allSlots.satellite(k, std::uint16_t(256 + k), "S");
    struct Case {
        const char *what;
        QByteArray bytes;
        int satellites;
        int channels;
    };
    const QByteArray sample = smallFile();
    const Case cases[] = {
        {"empty", QByteArray(), 0, 0},
        {"shorter than the header", sample.left(150), 1, 0}, // slot 0 is whole, slot 1 is cut off
        {"exactly the header", sample.left(qsizetype(chlist::kHeaderSize)), 2, 0},
        {"a partial last record", sample.left(sample.size() - 300), 2, 3},
        {"names without a NUL",
         ChlistBuilder()
             .satellite(103, 300, QByteArray(60, 'n'), false)
             .channel(300, true, QByteArray(600, 'c'))
             .bytes(),
         1, 1},
        {"bytes windows-1251 leaves undefined",
         ChlistBuilder().satellite(0, 300, "\x98\x98").channel(300, true, "a\x98z").bytes(), 1, 1},
        {"every slot in use", allSlots.bytes(), 104, 0},
        {"numbers at the edges",
         ChlistBuilder()
             .satellite(0, 255, "below")
             .satellite(1, 256, "first")
             .satellite(2, 511, "last")
             .satellite(3, 512, "above")
             .bytes(),
         2, 0},
        {"channels of unknown satellites",
         ChlistBuilder().satellite(0, 300, "A").channel(0, true, "zero").channel(65535, true, "max").bytes(), 1, 2},
    };
    for (const Case &c : cases) {
        WorkDir dir;
        fixtures::writeFile(dir.path("in.chl"), c.bytes);
        ops::Session s;
        ops::importFile(s, dir.path("in.chl"));
        EXPECT_EQ(s.table1.recordCount(), c.satellites) << c.what;
        EXPECT_EQ(s.table2.recordCount(), c.channels) << c.what;
        ops::exportFile(s, dir.path("out.chl"));
        EXPECT_EQ(fixtures::difference(fixtures::readFile(dir.path("out.chl")), fixtures::withNumbers(c.bytes, {})), "")
            << c.what;
    }
}
