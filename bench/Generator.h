#pragma once
// Deterministic synthetic channel lists for the benchmark and its test:
// about 100 satellites, names of 1-40 characters in Latin and Cyrillic of
// both cases, about one channel in ten inactive.

#include "chlist/Layout.h"

#include <QByteArray>

#include <cstdint>

namespace bench {

constexpr int kSatellites = 100;
constexpr std::uint16_t kFirstSatNo = 256;

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    std::uint32_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t state_;
};

// Writes a channel list file of `channels` records through `sink`, a few
// hundred records at a time, so that even a huge file needs little memory.
template <class Sink> void generateChannelList(int channels, Sink sink, std::uint64_t seed = 1)
{
    Random random(seed);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 "
                                   "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
                                   "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF"
                                   "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
                                   "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF\xA8\xB8";
    const std::uint32_t letters = sizeof(alphabet) - 1;

    QByteArray header(qsizetype(chlist::kHeaderSize), '\0');
    char *data = header.data();
    for (std::size_t i = 0; i < chlist::kSlotStart; ++i)
        data[i] = char(random.next());
    for (int k = 0; k < kSatellites; ++k) {
        char *slot = data + chlist::kSlotStart + std::size_t(k) * chlist::kSlotStride;
        const std::uint16_t number = std::uint16_t(kFirstSatNo + k);
        slot[0] = char(number & 0xFF);
        slot[1] = char(number >> 8);
        const QByteArray name = "Sat " + QByteArray::number(k);
        std::copy(name.begin(), name.end(), slot + chlist::kSlotName);
    }
    sink(header);
    constexpr int kChunk = 512;
    QByteArray chunk;
    for (int c = 0; c < channels; ++c) {
        if (chunk.size() == qsizetype(kChunk * chlist::kRecordSize)) {
            sink(chunk);
            chunk.clear();
        }
        chunk.resize(chunk.size() + qsizetype(chlist::kRecordSize));
        char *record = chunk.data() + chunk.size() - qsizetype(chlist::kRecordSize);
        for (std::size_t i = 0; i < chlist::kRecordSize; ++i)
            record[i] = char(random.next() | 1); // no NUL: the name's end is set below
        // Lower satellite numbers get more channels, so one satellite is the largest.
        const std::uint16_t sat =
            std::uint16_t(kFirstSatNo + std::min(random.below(kSatellites), random.below(kSatellites)));
        record[chlist::kRecordSatNo] = char(sat & 0xFF);
        record[chlist::kRecordSatNo + 1] = char(sat >> 8);
        record[chlist::kRecordState] = random.below(10) == 0 ? 0 : 1;
        const std::uint32_t length = 1 + random.below(40);
        for (std::uint32_t i = 0; i < length; ++i)
            record[chlist::kRecordName + i] = alphabet[random.below(letters)];
        record[chlist::kRecordName + length] = '\0';
    }
    sink(chunk);
}

inline QByteArray makeChannelList(int channels, std::uint64_t seed = 1)
{
    QByteArray file;
    generateChannelList(
        channels, [&](const QByteArray &bytes) { file += bytes; }, seed);
    return file;
}

} // namespace bench
