#include "operations/FileError.h"
#include "operations/Operations.h"

#include "chlist/ChannelList.h"
#include "operations/ListFile.h"
#include "operations/SafeSave.h"
#include "store/Error.h"
#include "store/Fields.h"

#include <QDir>
#include <QIODevice>

#include <exception>
#include <utility>

namespace ops {

namespace {

// The channel grid's visibility as it was before an Export, put back when
// the Export does not complete (an error, a full disk, a refused number).
class GridHiddenGuard {
public:
    explicit GridHiddenGuard(Session &session) : session_(session), gridVisible_(session.channelGridVisible)
    {
        session.channelGridVisible = false;
    }
    ~GridHiddenGuard()
    {
        if (!completed_)
            session_.channelGridVisible = gridVisible_;
    }
    GridHiddenGuard(const GridHiddenGuard &) = delete;
    GridHiddenGuard &operator=(const GridHiddenGuard &) = delete;
    void completed() { completed_ = true; }

private:
    Session &session_;
    bool gridVisible_;
    bool completed_ = false;
};

// The safe save as the device the record writer writes to. A failed write
// keeps the save's own error (it names the file and the reason) for the
// caller to throw once the writer has reported it.
class SaveDevice : public QIODevice {
public:
    explicit SaveDevice(SafeSave &save) : save_(save) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    [[noreturn]] void rethrow() const
    {
        if (error_)
            std::rethrow_exception(error_);
        throw FileError(errorString());
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        try {
            save_.write(data, std::size_t(size));
            return size;
        } catch (const store::Failure &e) {
            error_ = std::current_exception();
            setErrorString(e.message());
            return -1;
        }
    }

private:
    SafeSave &save_;
    std::exception_ptr error_;
};

} // namespace

void checkExportable(const Session &session)
{
    if (!session.keptHeader)
        throw store::Failure(QStringLiteral("Сначала откройте файл каналов (chlist.chl): сохранять пока нечего"));
}

namespace {

[[noreturn]] void refuseNumber(std::int64_t number, const QString &channel, const QString &path)
{
    throw store::Failure(QStringLiteral("Номер %1 канала «%2» нельзя записать в файл: номер канала должен быть от 1 "
                                        "до %3 (0 или пусто — без номера). Файл %4 не сохранён")
                             .arg(QString::number(number), channel, QString::number(chlist::kMaxChannelNumber), path));
}

// A completed Export ends in the channel view by name, whatever was shown
// before it. The file is saved by now: should the tables fail to show that
// view, the user must not take the save for failed.
void showNameOrderAfterSave(store::Table &channels, const QString &path)
{
    try {
        channels.setIndexName(store::index::ChName);
        channels.setFiltered(true);
    } catch (const store::Failure &e) {
        throw store::Failure(
            QStringLiteral("Файл %1 сохранён, но список каналов не удалось показать снова: %2").arg(path, e.message()));
    }
}

} // namespace

void exportFile(Session &session, const QString &fileName, const Progress &progress, FileNumbers fileNumbers)
{
    checkExportable(session);
    const QString path = nativePath(fileName);
    // The channel grid is out of sight while the rows are read.
    GridHiddenGuard view(session);
    store::Table &channels = session.table2;
    // A pending edit is posted first, and the change it makes is one to
    // undo like any other: the rows saved are then the last step's.
    channels.leaveEditMode();
    recordChange(session);

    // The new file is written beside the target and replaces it only when
    // complete, keeping the old one as its backup; on any failure the
    // target and its folder stay as they were.
    SafeSave file(fileName, tableFolderOf(session.db));
    SaveDevice device(file);
    chlist::Writer writer(device);
    if (!writer.writeHeader(*session.keptHeader))
        device.rethrow();

    // Every channel row in import (ID) order, whatever the grid shows. A
    // row added by hand carries no channel record: nothing to write.
    store::Transaction reading(session.db, channels.name(), store::Transaction::Read);
    std::pair<qint64, qint64> shown; // the last progress told: done, total
    channels.scanBlobsById(store::field::ChNo, [&](const store::Table::IdBlob &row) {
        shown = {qint64(row.place), qint64(row.rows)};
        if (progress)
            progress(shown.first, shown.second);
        if (row.size < int(chlist::kRecordSize))
            return;
        if (fileNumbers == FileNumbers::Keep && !session.numberGiven(row.id, row.number.has_value())) {
            if (!writer.writeRecordAsRead(row.data))
                device.rethrow();
            return;
        }
        const std::int64_t number = row.number ? store::toInteger(*row.number) : 0;
        if (number < 0 || number > chlist::kMaxChannelNumber)
            refuseNumber(number, channels.textById(store::field::ChName, row.id), path);
        if (!writer.writeRecord(row.data, std::uint16_t(number)))
            device.rethrow();
    });
    // Rows at the end without a record are not visited: the reading is
    // done all the same.
    if (progress && shown.first < shown.second)
        progress(shown.second, shown.second);
    reading.commit();
    file.commit();
    session.unsavedNumbers = false;
    markSaved(session);

    showNameOrderAfterSave(channels, path);
    session.channelGridVisible = true;
    view.completed();
}

} // namespace ops
