// The channel list file on disk: what Import agrees to read and how far,
// what Export agrees to replace, and the backup a save leaves. (Sockets,
// FIFOs, device nodes, links, mode bits and owners:
// posix/ListFileKindsTest.cpp.)

#include "operations/ListFile.h"
#include "FileState.h"
#include "Fixtures.h"
#include "ListFileSample.h"
#include "operations/FileError.h"
#include "operations/Operations.h"
#include "operations/Renumber.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using fixtures::ChlistBuilder;
using fixtures::errorOf;
using fixtures::WorkDir;
using listfile::sampleList;
using listfile::tableRows;

namespace {

// Appends records to the file being read, as another program writing to it
// would, each time Import reads from it.
class GrowingFile : public platform::FileSystem {
public:
    explicit GrowingFile(QString path) : path_(std::move(path)) {}
    std::int64_t read(platform::Handle fd, void *buffer, std::size_t size) override
    {
        QFile file(path_);
        if (file.open(QIODevice::Append))
            file.write(
                ChlistBuilder().channel(300, true, "late").bytes().mid(qsizetype(chlist::kHeaderSize)).repeated(40));
        return platform::FileSystem::read(fd, buffer, size);
    }

private:
    QString path_;
};

// Reports this many free bytes in every folder.
class FreeSpace : public platform::FileSystem {
public:
    explicit FreeSpace(qint64 bytes) : bytes_(bytes) {}
    int freeSpace(const std::string &path, std::int64_t &bytes) override
    {
        const int result = platform::FileSystem::freeSpace(path, bytes);
        bytes = bytes_ / 1024 * 1024;
        return result;
    }

private:
    qint64 bytes_;
};

} // namespace

TEST(ListFile, ImportReadsNoFurtherThanTheSizeAtOpen)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("growing.chl"), sampleList());
    GrowingFile growing(dir.path("growing.chl"));
    platform::ScopedFileSystem use(growing);
    ops::Session s;
    ops::importFile(s, dir.path("growing.chl"));
    EXPECT_EQ(tableRows(dir), QStringLiteral("2 3 "));
    EXPECT_GT(QFileInfo(dir.path("growing.chl")).size(), sampleList().size()) << "the file did grow";
}

TEST(ListFile, ImportRefusesWhenTheTablesWouldNotFit)
{
    WorkDir dir;
    fixtures::writeFile(dir.path("small.chl"), sampleList());
    ops::Session s;
    ops::importFile(s, dir.path("small.chl"));

    // 4 MB of list: the tables would need about 1.5 times that.
    const QByteArray big = sampleList() + QByteArray(4 * 1024 * 1024, '\0');
    fixtures::writeFile(dir.path("big.chl"), big);
    const qint64 needed = ops::tableSpaceNeeded(big.size(), 0);
    EXPECT_GT(needed, big.size() / 2 * 3) << "more than the measured 1.46 times";
    {
        FreeSpace full(needed - 1);
        platform::ScopedFileSystem use(full);
        const QString message = errorOf([&] { ops::importFile(s, dir.path("big.chl")); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Недостаточно места на диске для рабочих таблиц в папке ")))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("Файл %1 не открыт").arg(ops::nativePath(dir.path("big.chl")))))
            << message.toStdString();
        EXPECT_EQ(tableRows(dir), QStringLiteral("2 3 "));
    }
    // The tables now in the folder count too: replacing them journals them.
    EXPECT_GE(ops::tableSpaceNeeded(0, 100 * 1024 * 1024), 100 * 1024 * 1024);
    {
        FreeSpace enough(needed + 1024);
        platform::ScopedFileSystem use(enough);
        ops::importFile(s, dir.path("big.chl"));
        const qsizetype records = (big.size() - qsizetype(chlist::kHeaderSize) + qsizetype(chlist::kRecordSize) - 1)
                                  / qsizetype(chlist::kRecordSize);
        EXPECT_EQ(tableRows(dir), QStringLiteral("2 %1 ").arg(records));
    }
}

TEST(ListFile, ReimportCountsTheTablesAlreadyInTheFolder)
{
    WorkDir dir;
    // Tables of a 4 MB list first; then a small list that alone would fit.
    const QByteArray big = sampleList() + QByteArray(4 * 1024 * 1024, '\0');
    fixtures::writeFile(dir.path("big.chl"), big);
    fixtures::writeFile(dir.path("small.chl"), sampleList());
    ops::Session s;
    ops::importFile(s, dir.path("big.chl"));
    const QString rowsOfBig = tableRows(dir);

    qint64 tables = 0;
    for (const char *name : {"CHBASE.DB", "SATNAME.db"})
        tables += QFileInfo(dir.path(name)).size();
    const qint64 smallAlone = ops::tableSpaceNeeded(sampleList().size(), 0);
    ASSERT_GT(ops::tableSpaceNeeded(sampleList().size(), tables), smallAlone + 1024 * 1024);
    {
        FreeSpace tight(smallAlone + 1024);
        platform::ScopedFileSystem use(tight);
        const QString message = errorOf([&] { ops::importFile(s, dir.path("small.chl")); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Недостаточно места на диске для рабочих таблиц в папке ")))
            << message.toStdString();
        EXPECT_EQ(tableRows(dir), rowsOfBig) << "the tables of the big list stay";
    }
}
