#pragma once
// Byte layout of the channel list file (chlist.chl).
//
// The file is a fixed-size header followed by fixed-size channel records,
// back to back up to the end of the file. Multi-byte integers are
// little-endian; texts are 8-bit strings in a single-byte code page (see
// kDefaultCodePage) ended by a NUL byte.

#include <cstddef>
#include <cstdint>

namespace chlist {

// Header
inline constexpr std::size_t kHeaderSize = 13466;
inline constexpr std::size_t kSlotStart = 26;   // offset of satellite slot 0
inline constexpr std::size_t kSlotStride = 130; // distance between two slots
inline constexpr std::size_t kSlotCount = 104;  // the last slot starts at 13416 and is cut by the header's end

// Satellite slot (offsets within the slot)
inline constexpr std::size_t kSlotNumber = 0;         // uint16: satellite number
inline constexpr std::size_t kSlotName = 4;           // NUL-ended name
inline constexpr std::uint8_t kSlotInUseHighByte = 1; // a slot is in use when its number's high byte is 1
inline constexpr char kNameEndLineFeed = '\x0A';      // a satellite name ends at the first line feed,
inline constexpr char kNameEndDot = '\xB7';           // or else at the first 0xB7

// Channel record (offsets within the record)
inline constexpr std::size_t kRecordSize = 521;
inline constexpr std::size_t kRecordSatNo = 0;             // uint16: satellite number
inline constexpr std::size_t kRecordState = 2;             // non-zero = active
inline constexpr std::size_t kRecordName = 11;             // NUL-ended name
inline constexpr std::size_t kRecordChNo = 123;            // uint16: channel number
inline constexpr std::uint16_t kNoChannelNumber = 0xFFFF;  // written where the number is 0
inline constexpr std::uint16_t kMaxChannelNumber = 0xFFFE; // the largest number that is not the "no number" mark

// The most channel records a receiver's list holds: one per channel number
// and the "no number" mark.
inline constexpr std::size_t kMaxRecords = 0xFFFF;

// Names are stored in the working tables cut to this many bytes.
inline constexpr std::size_t kNameFieldSize = 32;

} // namespace chlist
