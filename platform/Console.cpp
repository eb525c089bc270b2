#include "platform/Console.h"

#include <algorithm>

namespace platform {

namespace {

// How many bytes at the end of `bytes` begin a UTF-8 character that is not
// complete yet (0 when the text ends on a whole character, or on bytes
// that are no UTF-8 at all, which go out as they are).
qsizetype incompleteTail(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        // The length a lead byte announces; bytes that lead nothing in UTF-8
        // (C0, C1, F5 to FF) stand alone.
        const qsizetype length = byte >= 0xF5 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

StandardDevice::StandardDevice(StandardStream stream)
    : StandardDevice(Sink([stream](std::string_view text) { return writeStandard(stream, text); }))
{
}

StandardDevice::StandardDevice(Sink sink) : sink_(std::move(sink))
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

StandardDevice::~StandardDevice()
{
    // What is left is no whole character: it goes out as it is.
    if (!pending_.isEmpty())
        sink_(std::string_view(pending_.constData(), std::size_t(pending_.size())));
}

qint64 StandardDevice::writeData(const char *data, qint64 size)
{
    pending_.append(data, qsizetype(size));
    const qsizetype keep = incompleteTail(pending_);
    const qsizetype whole = pending_.size() - keep;
    if (whole > 0 && !sink_(std::string_view(pending_.constData(), std::size_t(whole)))) {
        pending_.clear();
        return -1;
    }
    pending_.remove(0, whole);
    return size;
}

} // namespace platform
