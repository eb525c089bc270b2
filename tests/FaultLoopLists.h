#pragma once
// The lists of the fault loops: generated, as large as the loops are asked
// to run over.

#include "../bench/Generator.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>

namespace faultloop {

// The channels of a loop's list: 600, 20,000 with
// VELMORA_FAULT_EXHAUSTIVE=1, or VELMORA_FAULT_CHANNELS.
inline int loopChannels()
{
    bool ok = false;
    const int channels = qEnvironmentVariableIntValue("VELMORA_FAULT_CHANNELS", &ok);
    if (ok && channels >= 0)
        return channels;
    return qEnvironmentVariableIntValue("VELMORA_FAULT_EXHAUSTIVE") ? 20000 : 600;
}

inline void writeList(const QString &path, int channels, std::uint64_t seed)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    bench::generateChannelList(
        channels, [&](const QByteArray &bytes) { file.write(bytes); }, seed);
}

} // namespace faultloop
