#pragma once
// Saving a file so that nothing is lost whatever happens: the new content
// goes to a temporary file beside the target, is synced, and then replaces
// the target in one rename; the folder is synced after it. A replaced
// target's previous content is kept as "<name>.bak" beside it, and only a
// save that succeeds leaves one: after a failure the folder holds what it
// held before. A "<name>.bak" that holds the replaced channel list as it
// was before any numbering (the same bytes but for the channel numbers)
// is kept as it is, so that saving a list again and again keeps the
// receiver's original. The target is the old file or the complete new one at every
// moment, a power cut included.
//
// Only a regular file (or a symbolic link to one: the file it points to is
// replaced, the link stays) or a new name is written. Anything else, and
// the program's own table files, are refused before anything is written.

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

namespace ops {

class SafeSave {
public:
    static constexpr std::size_t kDefaultBufferSize = 64 * 1024;

    // Checks the target and creates the temporary file. Throws FileError
    // naming `fileName` and the reason; nothing is created then.
    SafeSave(const QString &fileName, const QString &tableFolder, std::size_t bufferSize = kDefaultBufferSize);
    // Without a successful commit(), removes everything the save created.
    ~SafeSave();
    SafeSave(const SafeSave &) = delete;
    SafeSave &operator=(const SafeSave &) = delete;

    void write(const char *data, std::size_t size);
    void write(const QByteArray &bytes) { write(bytes.constData(), std::size_t(bytes.size())); }
    // Puts the new file in place of the target. Throws FileError; the
    // folder is then as before the save.
    void commit();

    // The names beside a target that the save uses for a moment.
    static QString backupName(const QString &target) { return target + QStringLiteral(".bak"); }

private:
    // The steps of making a save, in their order: the file replaced (the
    // one a link points to), whether it may be replaced, the folder, the
    // new file, and the replaced file's owner and mode on it.
    void findTarget();
    void refuseToReplace(const platform::FileInfo &file) const;
    void openFolder();
    void openTemp();
    void takeOwnerAndMode();
    [[noreturn]] void fail(int code, const QString &about = QString());
    void flushBuffer();
    QByteArray uniqueName(const char *tag) const;
    qsizetype nameMax() const; // the longest name the target's folder takes
    void makeBackupTemp();
    int copyTarget(const QByteArray &to); // 0 or the error code of the failing call
    // Whether the backup beside the target holds the target's channel list
    // with other channel numbers at most. Throws (the save then fails) when
    // looking at them fails, a backup that may not be read included.
    bool backupHoldsTargetsList();
    // Reads both files to their ends: whether they differ in their channel
    // numbers at most, and how many bytes they hold, or the error code of
    // the read that failed and whether it was the backup's.
    struct ListComparison {
        bool same = false;
        std::size_t size = 0;
        int error = 0;
        bool failedBackup = false;
    };
    static ListComparison sameListButNumbers(platform::Handle backup, platform::Handle current);
    void discard() noexcept;

    QString fileName_;  // as chosen: the name in messages
    QByteArray target_; // the file replaced: the link's target for a link
    QByteArray folder_;
    bool replacing_ = false;
    QString tableFolder_; // where the working tables are, never opened here
    platform::FileInfo old_;
    platform::OpenFile folderFd_;
    platform::OpenFile temp_;
    bool tempIsUnnamed_ = false; // no name until it is given one
    QByteArray tempName_;        // the new file's temporary name, while it has one
    QByteArray backupTemp_;      // the old file's second name, while it has one
    QByteArray buffer_;
    std::size_t bufferSize_;
    bool committed_ = false;
};

} // namespace ops
