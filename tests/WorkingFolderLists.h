#pragma once
// The channel lists of the working folder's tests: two lists of their own,
// and the first one numbered as a save of it must leave it.

#include "Fixtures.h"
#include "chlist/Layout.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace workingfolder {

// Satellite "A" (300) is the first row in name order; its active channels
// by name are "a" (record 2) and "b" (record 0).
inline QByteArray listOne()
{
    return fixtures::ChlistBuilder()
        .satellite(0, 301, "B")
        .satellite(1, 300, "A")
        .channel(300, true, "b")
        .channel(301, true, "x")
        .channel(300, true, "a")
        .channel(300, false, "c")
        .bytes();
}

inline QByteArray listOneNumbered()
{
    QByteArray bytes = listOne();
    const std::uint16_t numbers[] = {2, 0xFFFF, 1, 0xFFFF};
    for (std::size_t i = 0; i < 4; ++i)
        fixtures::putU16(bytes, chlist::kHeaderSize + i * chlist::kRecordSize + chlist::kRecordChNo, numbers[i]);
    return bytes;
}

inline QByteArray listTwo()
{
    fixtures::ChlistBuilder list;
    list.satellite(0, 400, "Other");
    for (int i = 0; i < 7; ++i)
        list.channel(std::uint16_t(i % 2 ? 400 : 300), i % 3 != 0, "two" + QByteArray::number(i));
    return list.bytes();
}

} // namespace workingfolder
