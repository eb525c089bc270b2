#pragma once
// The channel list file on disk, as Import opens it: only a regular file
// (or a link to one) is read, never one of the program's own table files,
// opening never waits, and no more is read than the file held when it was
// opened. Also what Import and Export share about odd files.

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

namespace store {
class Database;
}

namespace ops {

// The folder of the working tables: where `db` has them open, else the
// current directory, where it will open them.
QString tableFolderOf(const store::Database &db);

// Why a file of this kind cannot be a channel list: a folder, a pipe, a
// device, a socket. Empty for a regular file.
QString notRegularFileReason(platform::Kind kind);

// The working table file (CHBASE.DB, SATNAME.db or one of their journals) in
// `tableFolder` that is the very same file as `file`, whatever its name or
// path; empty when it is none of them. Throws FileError when a table
// file cannot be looked at.
QString workingTableFileOf(const QString &tableFolder, const platform::FileInfo &file);

// Whether `path`, which does not exist yet, would be a file SQLite keeps
// beside a working table (its journal, super-journal) or a table itself in
// `tableFolder`: a list saved under such a name would be taken for one.
// Returns that name, or empty.
QString workingTableNameOf(const QString &tableFolder, const QString &path);

// A channel list file opened for reading. The constructor throws
// FileError with a message naming the file and the reason when the file
// cannot be read as a channel list.
class ListFileReader : public QIODevice {
public:
    ListFileReader(const QString &fileName, const QString &tableFolder);
    ~ListFileReader() override;

    // The size the file had when it was opened: all that will be read.
    qint64 sizeAtOpen() const { return size_; }
    // The errno of the read that failed, 0 while none did.
    int errorCode() const { return errorCode_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    platform::OpenFile fd_;
    qint64 size_ = 0;
    qint64 left_ = 0;
    bool failed_ = false;
    int errorCode_ = 0;
};

// What makes a file that was read look like no channel list. `notAList`:
// no satellite in use, or shorter than the header; `partialRecord`: a
// length that ends in part of a channel record. Each empty when not so.
struct ListOddities {
    QStringList notAList;
    QString partialRecord;
    // All of it as one sentence naming the file; empty when nothing is odd.
    QString text(const QString &fileName) const;
};
ListOddities listOddities(qint64 size, std::size_t satellites);

// The header of a channel list file (zero-padded when the file is
// shorter) and the file's size, read as Import reads them, before anything
// is replaced. Nothing when the file cannot be read: Import then says why.
struct ListHeader {
    QByteArray header;
    qint64 size = 0;
};
std::optional<ListHeader> readListHeader(const QString &fileName, const QString &tableFolder);

// Space the working tables need to take a channel list of `listSize` bytes
// while both table files (now `tablesSize` bytes together) are replaced.
qint64 tableSpaceNeeded(qint64 listSize, qint64 tablesSize);

// Throws FileError when the folder of the working tables has less free
// space than Import of a `listSize`-byte list needs. Nothing is changed.
void checkTableSpace(const QString &tableFolder, qint64 listSize, const QString &listFileName);

} // namespace ops
