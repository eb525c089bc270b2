#pragma once
// A device that serves or takes bytes in memory and fails once `limit`
// bytes have passed: the next read or write returns -1 with an error
// string, as a file does on an I/O error or a full disk.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace fixtures {

class FailDevice : public QIODevice {
public:
    // Reads `content`; writes are kept in written().
    FailDevice(QByteArray content, qint64 limit) : content_(std::move(content)), limit_(limit) {}

    static constexpr const char *kError = "Ошибка ввода-вывода (проверка)";

    const QByteArray &written() const { return written_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (passed_ >= limit_ && readAt_ < content_.size())
            return fail();
        const qint64 n = std::min({maxSize, limit_ - passed_, qint64(content_.size()) - readAt_});
        std::memcpy(data, content_.constData() + readAt_, std::size_t(n));
        readAt_ += n;
        passed_ += n;
        return n;
    }
    qint64 writeData(const char *data, qint64 maxSize) override
    {
        if (passed_ >= limit_)
            return fail();
        const qint64 n = std::min(maxSize, limit_ - passed_);
        written_.append(data, qsizetype(n));
        passed_ += n;
        return n;
    }

private:
    qint64 fail()
    {
        setErrorString(QString::fromUtf8(kError));
        return -1;
    }

    QByteArray content_;
    QByteArray written_;
    qint64 limit_;
    qint64 passed_ = 0;
    qint64 readAt_ = 0;
};

} // namespace fixtures
