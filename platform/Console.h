#pragma once
// Standard output and error for Qt's text streams (see writeStandard in
// System.h).

#include "platform/System.h"

#include <QIODevice>

#include <functional>

namespace platform {

// A write-only device over a standard stream, for a QTextStream: whatever
// is written reaches the stream in whole UTF-8 characters, however the
// text stream cuts its buffer. The sink is writeStandard for the stream
// unless another is given (the tests collect the pieces).
class StandardDevice : public QIODevice {
public:
    using Sink = std::function<bool(std::string_view)>;
    explicit StandardDevice(StandardStream stream);
    explicit StandardDevice(Sink sink);
    ~StandardDevice() override;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    Sink sink_;
    // The start of a character whose other bytes are still to come.
    QByteArray pending_;
};

} // namespace platform
