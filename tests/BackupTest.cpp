// The backup a save leaves beside the file it replaces: the replaced file,
// unless the backup already holds the same list with other channel numbers
// at most (the list as it was before any numbering), which then stays.

#include "Fixtures.h"
#include "operations/FileError.h"
#include "operations/NumberingChoices.h"
#include "operations/Operations.h"
#include "operations/SafeSave.h"
#include "store/Reasons.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#ifndef _WIN32
#include <fcntl.h>
#endif

using fixtures::ChlistBuilder;
using fixtures::WorkDir;

namespace {

// Each test writes a list file, and in most cases a .bak, into a WorkDir, saves over the file and
// compares both byte for byte with what was there before. The parameterised cases and the two
// tests after them drive SafeSave directly: construct it on the target, write the new content,
// commit. The Backup tests take the longer path through a Session: import the file, make a
// satellite current, number its channels, export over the same name. Nearly all contents derive
// from one three-record list, changed by single bytes or renumbered.
QByteArray list()
{
    return ChlistBuilder()
        .satellite(0, 300, "Hotbird")
        .channel(300, true, "b")
        .channel(300, true, "a")
        .channel(300, false, "off")
        .bytes();
}

// `bytes` with one byte of record `record` (-1: of the header) changed.
QByteArray changed(QByteArray bytes, int record, std::size_t offset)
{
    // Offsets within a record count from that record's start. With 521-byte records, record 1 and
    // offset 123 give the header size plus 644.
    const qsizetype at = record < 0
                             ? qsizetype(offset)
                             : qsizetype(chlist::kHeaderSize + std::size_t(record) * chlist::kRecordSize + offset);
    // XOR with a nonzero value changes the byte whatever it held, so a case can never equal its
    // source by accident. Changing the same byte twice would restore it.
    bytes[at] = char(bytes[at] ^ 0x5A);
    return bytes;
}

// One starting state of the backup and what a save must make of it. The replaced file is the same
// in all cases, so only the backup varies.
struct BackupCase {
    const char *what;
    QByteArray backup; // empty: none
    // True: the backup's own bytes stay. False: the bytes of the replaced file are there after the
    // save, also where no backup existed.
    bool kept;
};

class BackupCases : public ::testing::TestWithParam<BackupCase> {};

// The number takes two bytes of a record, so offsets kRecordChNo and +1 may differ, while -1 and
// +2 are the nearest bytes that may not. The first and last bytes of header and record test the
// ends of the comparison. 521 is one whole record: the longer backup has four records, the shorter
// one two.
INSTANTIATE_TEST_SUITE_P(
    SafeSave, BackupCases,
    ::testing::Values(BackupCase{"none yet: the replaced file becomes it", QByteArray(), false},
                      BackupCase{"the same bytes", list(), true},
                      BackupCase{"other channel numbers",
                                 changed(changed(list(), 0, chlist::kRecordChNo), 2, chlist::kRecordChNo + 1), true},
                      BackupCase{"a byte before the number differs", changed(list(), 1, chlist::kRecordChNo - 1),
                                 false},
                      BackupCase{"a byte after the number differs", changed(list(), 1, chlist::kRecordChNo + 2), false},
                      BackupCase{"a name differs", changed(list(), 0, chlist::kRecordName), false},
                      BackupCase{"the header differs", changed(list(), -1, 3), false},
                      BackupCase{"the header's last byte differs", changed(list(), -1, chlist::kHeaderSize - 1), false},
                      BackupCase{"a record's first byte differs", changed(list(), 2, 0), false},
                      BackupCase{"a record's last byte differs", changed(list(), 1, chlist::kRecordSize - 1), false},
                      BackupCase{"longer", list() + QByteArray(521, '\0'), false},
                      BackupCase{"shorter", list().left(list().size() - 521), false}),
    [](const auto &info) { return std::to_string(info.index); });

TEST_P(BackupCases, KeptOrReplaced)
{
    const BackupCase &c = GetParam();
    SCOPED_TRACE(c.what);
    WorkDir dir;
    const QString target = dir.path("chlist.chl");
    // Only record 1's low number byte differs from list(). The "same bytes" backup therefore still
    // differs from the file being replaced, and a kept backup can be told from a fresh copy.
    const QByteArray replaced = changed(list(), 1, chlist::kRecordChNo); // a numbered save of the list
    fixtures::writeFile(target, replaced);
    // An empty array means that no .bak is created, not that an empty one is.
    if (!c.backup.isEmpty())
        fixtures::writeFile(target + ".bak", c.backup);
    {
        // The inner scope destroys the SafeSave before the folder is listed below, so the listing
        // shows what remains once the save is completely over.
        ops::SafeSave save(target, dir.path(""));
        save.write(QByteArray("new content"));
        save.commit();
    }
    EXPECT_EQ(fixtures::readFile(target), QByteArray("new content"));
    EXPECT_EQ(fixtures::readFile(target + ".bak"), c.kept ? c.backup : replaced);
    // Hidden files are listed too, so a leftover working file under a dotted name would also fail
    // the comparison.
    EXPECT_EQ(QDir(dir.path("")).entryList(QDir::Files | QDir::Hidden), (QStringList{"chlist.chl", "chlist.chl.bak"}))
        << "nothing else left";
}

TEST(SafeSave, PartialLastRecordsDifferingInTheirNumberOnly)
{
    WorkDir dir;
    const QString target = dir.path("chlist.chl");
    // Three whole records and 200 bytes of a fourth. Its number at offsets 123 and 124 lies inside
    // those 200 bytes, so the rule about numbers has to hold for a cut record as well.
    const QByteArray original = list() + QByteArray(200, 'x');
    const QByteArray numbered = changed(changed(original, 3, chlist::kRecordChNo), 3, chlist::kRecordChNo + 1);
    fixtures::writeFile(target, numbered);
    fixtures::writeFile(target + ".bak", original);
    ops::SafeSave save(target, dir.path(""));
    save.write(QByteArray("new"));
    save.commit();
    EXPECT_EQ(fixtures::readFile(target + ".bak"), original);
}

TEST(SafeSave, BackupThatIsALinkIsReplacedNotFollowed)
{
    WorkDir dir;
    const QString target = dir.path("chlist.chl");
    fixtures::writeFile(target, list());
    fixtures::writeFile(dir.path("elsewhere.chl"), list());
    // The linked file has the same bytes as the target. Followed, the link would pass for a backup
    // that already holds this list and would stay, so the content checks alone could not tell; the
    // isSymLink check does.
    ASSERT_TRUE(QFile::link(dir.path("elsewhere.chl"), target + ".bak"));
    ops::SafeSave save(target, dir.path(""));
    save.write(QByteArray("new"));
    save.commit();
    EXPECT_FALSE(QFileInfo(target + ".bak").isSymLink());
    EXPECT_EQ(fixtures::readFile(target + ".bak"), list());
    EXPECT_EQ(fixtures::readFile(dir.path("elsewhere.chl")), list());
}

namespace {

// The system's calls, except that the backup may not be read.
class UnreadableBackup : public platform::FileSystem {
public:
    // Refuses by path ending only, whatever the other arguments, and sets errno because the reason
    // shown to the user is taken from it. Other paths, the list file among them, open as usual.
    platform::Handle openForReading(const std::string &path, bool followLinks, bool wait) override
    {
        if (QByteArray::fromStdString(path).endsWith(".bak")) {
            errno = EACCES;
            return platform::kNoHandle;
        }
        return platform::FileSystem::openForReading(path, followLinks, wait);
    }
};

} // namespace

// A backup that cannot be read might be the receiver's own list: the save
// in place stops before anything changes and says so. A save under another
// name has no backup to keep and goes on.
TEST(Backup, AnUnreadableBackupStopsTheSaveInPlace)
{
    WorkDir dir;
    const QString file = dir.path("chlist.chl");
    const QByteArray original = list();
    // In record order: "b" 7, "a" 8, and 0 for the inactive "off". The file thus differs from its
    // backup in numbers only, a pair whose backup would stay if it could be read.
    const QByteArray numbered = fixtures::withNumbers(original, {7, 8, 0});
    fixtures::writeFile(file, numbered);
    fixtures::writeFile(file + ".bak", original);
    ops::Session s;
    ops::importFile(s, file);
    s.table1.first();
    ops::selectSatellite(s);
    // Numbers go by name, not by record order: "a" gets 5 and "b" 6. The exports below try to
    // write these.
    ops::numberChannelsFrom(s, 5);

    UnreadableBackup calls;
    // Installed after the import and declared after `calls`, so it is destroyed before the object
    // it refers to. It stays in force for both later exports.
    platform::ScopedFileSystem use(calls);
    const std::optional<ops::FileError> error = fixtures::fileErrorOf([&] { ops::exportFile(s, file); });
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->message().contains(
        QStringLiteral("прежнюю резервную копию %1 не удаётся прочитать").arg(ops::nativePath(file + ".bak"))))
        << error->message().toStdString();
    EXPECT_TRUE(error->message().contains(store::reasonForErrno(EACCES))) << error->message().toStdString();
    EXPECT_EQ(fixtures::readFile(file), numbered) << "the file is as it was";
    EXPECT_EQ(fixtures::readFile(file + ".bak"), original) << "and so is its backup";
    // The name filter is needed because the session keeps its table files in the same folder.
    EXPECT_EQ(QDir(dir.path("")).entryList({"chlist.chl*"}, QDir::Files | QDir::Hidden),
              (QStringList{"chlist.chl", "chlist.chl.bak"}))
        << "nothing left behind";

    // The refused save has not spoiled the session: the same numbering goes out under the other
    // name, {6, 5, 0} in record order.
    ops::exportFile(s, dir.path("other.chl"));
    EXPECT_EQ(fixtures::readFile(dir.path("other.chl")), fixtures::withNumbers(original, {6, 5, 0}));

    // Nor is one that holds another list (of another length) replaced unseen.
    const QByteArray longer = original + QByteArray(qsizetype(chlist::kRecordSize), 'r');
    fixtures::writeFile(file + ".bak", longer);
    EXPECT_TRUE(fixtures::fileErrorOf([&] { ops::exportFile(s, file); }).has_value());
    EXPECT_EQ(fixtures::readFile(file + ".bak"), longer);
    EXPECT_EQ(fixtures::readFile(file), numbered);
}

TEST(Backup, InPlaceSavesKeepTheOriginalAndAnotherListReplacesIt)
{
    WorkDir dir;
    const QString file = dir.path("chlist.chl");
    const QByteArray original = list();
    fixtures::writeFile(file, original);
    ops::Session s;

    // Two saves in place, with different numbers: the backup is the
    // receiver's list both times.
    ops::importFile(s, file);
    // The satellite has to be current before selectSatellite, and selected before the numbering.
    // The sequence is repeated after the second import.
    s.table1.first();
    ops::selectSatellite(s);
    ops::numberChannels(s);
    ops::exportFile(s, file);
    EXPECT_EQ(fixtures::readFile(file + ".bak"), original);
    ops::numberChannelsFrom(s, 40);
    // The file replaced here is the first numbered save, with "b" 2 and "a" 1. It differs from the
    // backup in numbers only, so the older backup stays.
    ops::exportFile(s, file);
    EXPECT_EQ(fixtures::readFile(file), fixtures::withNumbers(original, {41, 40, 0}));
    EXPECT_EQ(fixtures::readFile(file + ".bak"), original) << "the original stays";

    // The receiver rescans and writes another list there; saving over it
    // keeps that list as the backup.
    const QByteArray rescanned = ChlistBuilder()
                                     .satellite(0, 300, "Hotbird")
                                     .channel(300, true, "b")
                                     .channel(300, true, "new")
                                     .channel(300, true, "a")
                                     .bytes();
    // Three records again, so the length matches the old backup; the contents of the records have
    // to show that this is another list.
    fixtures::writeFile(file, rescanned);
    ops::importFile(s, file);
    s.table1.first();
    ops::selectSatellite(s);
    ops::numberChannels(s);
    ops::exportFile(s, file);
    EXPECT_EQ(fixtures::readFile(file + ".bak"), rescanned);
    // By name "a" is 1, "b" 2 and "new" 3, which in record order gives {2, 3, 1}.
    EXPECT_EQ(fixtures::readFile(file), fixtures::withNumbers(rescanned, {2, 3, 1}));
}

} // namespace
