// The channel list file on disk, among the other kinds of file a POSIX
// system has: Import reads only a regular file and Export replaces only
// one (sockets, FIFOs, device nodes and links are refused or left as they
// are), and a saved file keeps its mode bits, owner and group.

#include "FileState.h"
#include "Fixtures.h"
#include "ListFileSample.h"
#include "operations/FileError.h"
#include "operations/ListFile.h"
#include "operations/Operations.h"
#include "operations/Renumber.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::WorkDir;
using listfile::sampleList;
using listfile::tableRows;

namespace {

// Binding a Unix stream socket to a path is what creates the socket file. The helper returns void
// because the ASSERT macros need it, and a failed ASSERT leaves only this function: the caller
// goes on, with the failure recorded.
void makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly less, so that at least one zero byte stays behind the name. A work folder with a
    // very long path fails here instead of overrunning sun_path in the copy below.
    ASSERT_LT(name.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd); // the socket file stays
}

// A character device node of our own (the null device's numbers), where
// this process may make one.
bool makeDevice(const QString &path)
{
    // Making a device node needs privileges that an ordinary user lacks, so a refusal is an answer
    // for the caller and not a test failure. The process's umask may take bits off 0666.
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

} // namespace

// One good import first sets the tables, the status and the kept header. Each refused import after
// it must give the exact message, file name and code, and leave all three as they were.
TEST(ListFile, ImportReadsOnlyARegularChannelListFile)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("good.chl"), sampleList());
    ops::Session s;
    ops::importFile(s, dir.path("good.chl"));
    const QString before = tableRows(dir);
    // Two satellites and three channels, each count followed by a space; the one-satellite,
    // one-channel list at the end gives "1 1 " in the same way.
    ASSERT_EQ(before, QStringLiteral("2 3 "));
    s.status = QStringLiteral("before");

    QDir().mkdir(dir.path("folder.chl"));
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("fifo.chl")).constData(), 0600), 0);
    makeSocket(dir.path("socket.chl"));
    QFile::link(dir.path("fifo.chl"), dir.path("link-to-fifo.chl"));
    // A hard link, unlike the symbolic one below: the second name belongs to the same inode, so no
    // comparison of paths can tell that this is the table.
    ASSERT_EQ(::link(QFile::encodeName(dir.path("CHBASE.DB")).constData(),
                     QFile::encodeName(dir.path("copy-of-tables.chl")).constData()),
              0);
    QFile::link(dir.path("SATNAME.db"), dir.path("link-to-satellites.chl"));

    // A refusal that comes from the kind of file has no failed call behind it, so its code stays
    // 0; of these cases only the missing file carries an errno.
    struct Case {
        const char *file;
        QString reason;
        int code = 0; // the failed call's errno, where a call failed
    };
    const Case cases[] = {
        {"missing.chl", store::reasonForErrno(ENOENT), ENOENT},
        {"folder.chl", QStringLiteral("это папка, а не файл")},
        // A pipe nobody writes to: opening it must not wait.
        {"fifo.chl", QStringLiteral("это канал (FIFO), а не обычный файл")},
        {"link-to-fifo.chl", QStringLiteral("это канал (FIFO), а не обычный файл")},
        {"socket.chl", QStringLiteral("это сокет, а не обычный файл")},
        {"/dev/zero", QStringLiteral("это устройство, а не обычный файл")},
        // The program's own tables, under any name or path.
        {"CHBASE.DB", QStringLiteral("это рабочая таблица программы (CHBASE.DB), а не файл каналов")},
        {"SATNAME.db", QStringLiteral("это рабочая таблица программы (SATNAME.db), а не файл каналов")},
        {"copy-of-tables.chl", QStringLiteral("это рабочая таблица программы (CHBASE.DB), а не файл каналов")},
        {"link-to-satellites.chl", QStringLiteral("это рабочая таблица программы (SATNAME.db), а не файл каналов")},
    };
    for (const Case &c : cases) {
        const QString path = c.file[0] == '/' ? QString::fromLatin1(c.file) : dir.path(c.file);
        const std::optional<ops::FileError> error = fixtures::fileErrorOf([&] { ops::importFile(s, path); });
        ASSERT_TRUE(error) << c.file;
        EXPECT_EQ(error->message(),
                  QStringLiteral("Не удалось открыть файл %1: %2").arg(ops::nativePath(path), c.reason));
        EXPECT_EQ(error->fileName(), path) << c.file;
        EXPECT_EQ(error->code(), c.code) << c.file;
        EXPECT_EQ(tableRows(dir), before) << c.file;
        EXPECT_EQ(s.status, QStringLiteral("before")) << c.file;
        EXPECT_EQ(*s.keptHeader, sampleList().left(qsizetype(chlist::kHeaderSize))) << c.file;
    }

    // The command line looks up satellites in the file before its Import:
    // that look must not wait on a pipe either.
    for (const char *file : {"fifo.chl", "socket.chl"}) {
        const QString path = dir.path(file);
        const QString message = errorOf([&] { ops::renumber(s, path, {QStringLiteral("300")}, dir.path("out.chl")); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось открыть файл %1: это ").arg(ops::nativePath(path))))
            << message.toStdString();
        EXPECT_EQ(tableRows(dir), before) << file;
        EXPECT_FALSE(QFile::exists(dir.path("out.chl")));
    }

    // A link to a regular file is read like the file.
    QFile::link(dir.path("good.chl"), dir.path("link.chl"));
    // The file gets other contents after the link is made. The tables hold "2 3 " until now, so "1
    // 1 " can only come from reading the new contents through the link.
    fixtures::writeFile(dir.path("good.chl"),
                        ChlistBuilder().satellite(0, 256, "Only").channel(256, true, "x").bytes());
    ops::importFile(s, dir.path("link.chl"));
    EXPECT_EQ(tableRows(dir), QStringLiteral("1 1 "));
}

// Each case sets up its own folder, exports to target.chl there and compares a snapshot of the
// folder with the one expected. Comparing the folder and not just the target also covers the
// backup and the file behind a link.
TEST(ListFile, ExportReplacesOnlyRegularFilesAndKeepsABackup)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), sampleList());
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    ops::exportFile(s, dir.path("expected.chl"));
    // A save under an unused name gives the reference bytes. The "file " prefix matches the way a
    // snapshot describes a regular file, so the cases can use this value directly.
    const QByteArray saved = "file " + fixtures::readFile(dir.path("expected.chl"));
    const bool device = makeDevice(dir.path("probe"));
    QFile::remove(dir.path("probe"));

    // An empty message selects the comparison with after; with any other message after is ignored,
    // because a refused save must leave the folder as setUp made it.
    struct Case {
        const char *what;
        std::function<void(const QString &out)> setUp; // makes out/target.chl and its neighbours
        QString message;                               // empty: the save succeeds; %1 is the target's path
        filestate::Snapshot after;                     // on success
    };
    const QString tables = dir.path("");
    const QString sameAsTables = QStringLiteral("Не удалось записать файл %1: это рабочая таблица программы "
                                                "(CHBASE.DB); сохраните список каналов под другим именем");
    std::vector<Case> cases = {
        {"a new name", [](const QString &) {}, {}, {{"target.chl", saved}}},
        {"a regular file",
         [](const QString &out) { fixtures::writeFile(out + "/target.chl", "old"); },
         {},
         {{"target.chl", saved}, {"target.chl.bak", "file old"}}},
        {"a regular file with an older backup",
         [](const QString &out) {
             fixtures::writeFile(out + "/target.chl", "old");
             // Only one backup is kept: "old" takes the place of "older", which is gone after the
             // save.
             fixtures::writeFile(out + "/target.chl.bak", "older");
         },
         {},
         {{"target.chl", saved}, {"target.chl.bak", "file old"}}},
        {"a link to a regular file: the file is replaced, the link stays",
         [](const QString &out) {
             // The backup is expected beside the real file and under its name, real.chl.bak; no
             // target.chl.bak may appear.
             fixtures::writeFile(out + "/real.chl", "old");
             QFile::link(out + "/real.chl", out + "/target.chl");
         },
         {},
         {{"target.chl", "link to " + QFile::encodeName(dir.path("out/real.chl"))},
          {"real.chl", saved},
          {"real.chl.bak", "file old"}}},
        {"a folder",
         [](const QString &out) { QDir().mkdir(out + "/target.chl"); },
         QStringLiteral("Cannot create file %1: это папка, а не файл"),
         {}},
        {"a pipe",
         [](const QString &out) { ::mkfifo(QFile::encodeName(out + "/target.chl").constData(), 0600); },
         QStringLiteral("Не удалось записать файл %1: это канал (FIFO), а не обычный файл; он не изменён"),
         {}},
        {"a link to a pipe",
         [](const QString &out) {
             ::mkfifo(QFile::encodeName(out + "/fifo").constData(), 0600);
             QFile::link(out + "/fifo", out + "/target.chl");
         },
         QStringLiteral("Не удалось записать файл %1: это канал (FIFO), а не обычный файл; он не изменён"),
         {}},
        {"a socket",
         [](const QString &out) { makeSocket(out + "/target.chl"); },
         QStringLiteral("Не удалось записать файл %1: это сокет, а не обычный файл; он не изменён"),
         {}},
        {"a link to nothing",
         [](const QString &out) { QFile::link(out + "/nothing", out + "/target.chl"); },
         QStringLiteral("Не удалось записать файл %1: ссылка указывает на несуществующий файл"),
         {}},
        {"a working table under another name",
         [&](const QString &out) {
             ::link(QFile::encodeName(tables + "/CHBASE.DB").constData(),
                    QFile::encodeName(out + "/target.chl").constData());
         },
         sameAsTables,
         {}},
        {"a link to a working table",
         [&](const QString &out) { QFile::link(tables + "/CHBASE.DB", out + "/target.chl"); },
         sameAsTables,
         {}},
    };
    if (::geteuid() != 0) // root may write anything
        cases.push_back({"a read-only file",
                         [](const QString &out) {
                             fixtures::writeFile(out + "/target.chl", "old");
                             // Mode 0400. The folder itself stays writable, so the system would
                             // allow a new file to be renamed over this one; the export must
                             // respect the file's own permission and refuse.
                             QFile::setPermissions(out + "/target.chl", QFileDevice::ReadOwner);
                         },
                         QStringLiteral("Cannot create file %1: нет прав доступа"),
                         {}});
    if (device)
        cases.push_back(
            {"a device",
             [](const QString &out) { makeDevice(out + "/target.chl"); },
             QStringLiteral("Не удалось записать файл %1: это устройство, а не обычный файл; он не изменён"),
             {}});
    for (const Case &c : cases) {
        const QString out = dir.path("out");
        // Each case starts from an empty folder, so files left by the one before can't reach its
        // snapshot.
        QDir(out).removeRecursively();
        QDir().mkdir(out);
        c.setUp(out);
        const filestate::Snapshot before = filestate::snapshot(out);
        const QString target = out + "/target.chl";
        const std::optional<ops::FileError> error = fixtures::fileErrorOf([&] { ops::exportFile(s, target); });
        // No error becomes an empty string, so this one comparison catches a save that should have
        // failed, one that should have succeeded and a wrong reason.
        EXPECT_EQ(error ? error->message() : QString(),
                  c.message.isEmpty() ? QString() : c.message.arg(ops::nativePath(target)))
            << c.what;
        if (error) {
            EXPECT_EQ(error->fileName(), target) << c.what;
        }
        const filestate::Snapshot now = filestate::snapshot(out);
        const filestate::Snapshot &expected = c.message.isEmpty() ? c.after : before;
        EXPECT_EQ(now, expected) << c.what << ": " << filestate::differences(now, expected);
        EXPECT_EQ(tableRows(dir), QStringLiteral("2 3 ")) << c.what;
    }

    // The working tables by their own names.
    for (const char *table : {"CHBASE.DB", "SATNAME.db"}) {
        const filestate::Snapshot before = filestate::snapshot(dir.path(""));
        EXPECT_EQ(errorOf([&] { ops::exportFile(s, dir.path(table)); }),
                  QStringLiteral("Не удалось записать файл %1: это рабочая таблица программы (%2); сохраните "
                                 "список каналов под другим именем")
                      .arg(ops::nativePath(dir.path(table)), QString::fromLatin1(table)));
        EXPECT_EQ(filestate::snapshot(dir.path("")), before) << table;
    }
    // Names SQLite would take for a journal of a table: a hot journal
    // saved there would be rolled back into the table, or deleted.
    for (const char *name : {"CHBASE.DB-journal", "SATNAME.db-journal", "CHBASE.DB-mj1A2B3C4D"}) {
        const filestate::Snapshot before = filestate::snapshot(dir.path(""));
        EXPECT_EQ(errorOf([&] { ops::exportFile(s, dir.path(name)); }),
                  QStringLiteral("Не удалось записать файл %1: это имя рабочей таблицы программы (%2); сохраните "
                                 "список каналов под другим именем")
                      .arg(ops::nativePath(dir.path(name)), QString::fromLatin1(name)));
        EXPECT_EQ(filestate::snapshot(dir.path("")), before) << name;
    }
    // The same names elsewhere are ordinary names.
    QDir().mkdir(dir.path("elsewhere"));
    // Same name, another folder: the refusal must depend on where the file would lie, not on its
    // name alone.
    ops::exportFile(s, dir.path("elsewhere/CHBASE.DB-journal"));
    EXPECT_EQ("file " + fixtures::readFile(dir.path("elsewhere/CHBASE.DB-journal")), saved);

    ops::importFile(s, dir.path("chlist.chl"));
    EXPECT_EQ(tableRows(dir), QStringLiteral("2 3 "));
}

// Export puts a new file in the target's place, and a new file would get this process's owner and
// default mode; so each value has to be carried over from the old one.
TEST(ListFile, ASavedFileKeepsModeOwnerAndGroup)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("chlist.chl"), sampleList());
    ops::Session s;
    ops::importFile(s, dir.path("chlist.chl"));
    const passwd *nobody = ::getpwnam("nobody");
    const bool mayChown = ::geteuid() == 0 && nobody;

    struct Case {
        mode_t mode;
        bool otherOwner;
    };
    // 0604 and 0640 give group and others different rights, so swapped bits would show; 0755 has
    // execute bits, and 02750 adds setgid, which lies outside the usual nine permission bits.
    for (const Case c :
         {Case{0640, false}, Case{0604, false}, Case{0755, false}, Case{0600, true}, Case{02750, true}}) {
        if (c.otherOwner && !mayChown)
            continue;
        const QByteArray target = QFile::encodeName(dir.path("target.chl"));
        QFile::remove(dir.path("target.chl"));
        fixtures::writeFile(dir.path("target.chl"), "old");
        struct stat before {};
        if (c.otherOwner) {
            ASSERT_EQ(::chown(target.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        // After chown, because a change of owner can clear the setgid bit: 02750 set first might
        // be left as 0750.
        ASSERT_EQ(::chmod(target.constData(), c.mode), 0);
        ASSERT_EQ(::stat(target.constData(), &before), 0);
        ops::exportFile(s, dir.path("target.chl"));
        struct stat after {};
        ASSERT_EQ(::stat(target.constData(), &after), 0);
        // Another inode shows that the file was replaced and not rewritten in place, where mode
        // and owner would have stayed by themselves.
        EXPECT_NE(after.st_ino, before.st_ino) << "a new file";
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky: 0102750 becomes 02750.
        EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << c.mode;
        EXPECT_EQ(after.st_uid, before.st_uid) << std::oct << c.mode;
        EXPECT_EQ(after.st_gid, before.st_gid) << std::oct << c.mode;
        EXPECT_EQ(fixtures::readFile(dir.path("target.chl.bak")), QByteArray("old"));
    }
}
