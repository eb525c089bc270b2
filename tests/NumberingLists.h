#pragma once
// Hand-built channel lists for the numbering tests: two satellites, 300
// "Hotbird" and 400 "Astra", and the channel records given.

#include "Fixtures.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace numbering {

constexpr std::uint16_t kNone = 0xFFFF; // "no number" in a file

// One channel record of a hand-built list.
struct Ch {
    std::uint16_t satellite;
    bool active;
    QByteArray name;
    std::uint16_t number = kNone; // in an earlier list: the number it has
};

inline QByteArray listOf(const std::vector<Ch> &channels)
{
    fixtures::ChlistBuilder b;
    b.satellite(0, 300, "Hotbird").satellite(1, 400, "Astra");
    for (const Ch &c : channels)
        b.channel(c.satellite, c.active, c.name, c.number);
    return b.bytes();
}

} // namespace numbering
