#include "operations/Operations.h"
#include "operations/FileError.h"

#include "chlist/ChannelList.h"
#include "operations/ListFile.h"
#include "operations/SafeSave.h"
#include "store/Error.h"

#include <QDir>
#include <QIODevice>

#include <exception>

namespace ops {

namespace {

// The channel table's order and filter and the channel grid's visibility as
// they were before an Export. An Export that does not complete (an error, a
// full disk, a refused number) puts them back, so that later selections and
// Numbering follow names again, not the file order its walk switched to.
class ChannelViewGuard {
public:
    explicit ChannelViewGuard(Session &session)
        : session_(session), indexName_(session.table2.indexName()), filtered_(session.table2.filtered()),
          gridVisible_(session.channelGridVisible)
    {
    }
    ~ChannelViewGuard()
    {
        if (completed_)
            return;
        try {
            session_.table2.setIndexName(indexName_);
            session_.table2.setFiltered(filtered_);
        } catch (...) {
            // The error that stopped the Export is the one the user sees.
        }
        session_.channelGridVisible = gridVisible_;
    }
    ChannelViewGuard(const ChannelViewGuard &) = delete;
    ChannelViewGuard &operator=(const ChannelViewGuard &) = delete;
    void completed() { completed_ = true; }

private:
    Session &session_;
    QString indexName_;
    bool filtered_;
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

void exportFile(Session &session, const QString &fileName, const Progress &progress)
{
    checkExportable(session);
    ChannelViewGuard view(session);
    const QString path = nativePath(fileName);

    // The walk covers every channel row in import order, unfiltered, out of
    // the channel grid's sight.
    session.channelGridVisible = false;
    store::Table &channels = session.table2;
    channels.setIndexName(QStringLiteral("ID_i"));
    channels.first();
    channels.setFiltered(false);

    // The new file is written beside the target and replaces it only when
    // complete, keeping the old one as its backup; on any failure the
    // target and its folder stay as they were.
    SafeSave file(fileName, tableFolderOf(session.db));
    SaveDevice device(file);
    chlist::Writer writer(device);
    if (!writer.writeHeader(*session.keptHeader))
        device.rethrow();

    store::Transaction reading(session.db, channels.name(), store::Transaction::Read);
    const qint64 rows = channels.recordCount();
    qint64 rowsDone = 0;
    channels.scan({QStringLiteral("ChNo"), QStringLiteral("ChName"), QStringLiteral("Data")},
                  [&](const store::Statement &row) {
                      int size = 0;
                      const char *data = row.blobData(2, size);
                      // A row added by hand carries no channel record: nothing to write.
                      if (progress)
                          progress(++rowsDone, rows);
                      if (size < int(chlist::kRecordSize))
                          return;
                      const std::int64_t number = row.isNull(0) ? 0 : store::toInteger(row.toDouble(0));
                      if (number < 0 || number > chlist::kMaxChannelNumber)
                          throw store::Failure(
                              QStringLiteral("Номер %1 канала «%2» нельзя записать в файл: номер канала должен "
                                             "быть от 1 до %3 (0 или пусто — без номера). Файл %4 не сохранён")
                                  .arg(QString::number(number), row.toText(1),
                                       QString::number(chlist::kMaxChannelNumber), path));
                      if (!writer.writeRecord(data, std::uint16_t(number)))
                          device.rethrow();
                  });
    reading.commit();
    file.commit();
    session.unsavedNumbers = false;

    // A completed Export ends in the channel view by name, whatever was
    // shown before it. The file is saved by now: should the tables fail to
    // show that view, the user must not take the save for failed.
    try {
        channels.setIndexName(QStringLiteral("ChName_i"));
        channels.setFiltered(true);
    } catch (const store::Failure &e) {
        throw store::Failure(QStringLiteral("Файл %1 сохранён, но список каналов не удалось показать снова: %2")
                                 .arg(path, e.message()));
    }
    session.channelGridVisible = true;
    view.completed();
}

} // namespace ops
