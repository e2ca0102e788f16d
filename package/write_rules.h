#pragma once

#include <cstddef>
#include <cstdint>

#include "package/package_header.h"

namespace orvo {

// The serial bootloaders' write rules, as the program phase applies them and
// the pre-flight checks a package against them. Records of a write block
// larger than one slot are joined, a slot's 16 bytes each; a package line
// holds at most 43 data bytes.
inline constexpr std::size_t kRecordSlot = 16;
inline constexpr std::size_t kMaxRecordData = 43;
// A reboot command that starts with "pp" makes a fixed write unit 2 bytes.
inline constexpr std::size_t kPpWriteUnit = 2;

// The unit's reboot command starts with "pp": its bootloader writes 2-byte
// units and is not read back (the program phase goes on to the restart).
bool IsPpUnit(const PackageHeader& header);

// The bytes one write block of the path's bootloader takes: the device
// table's for the header's device, the path's fixed unit (2 with "pp"), or 0
// when the path writes no such blocks.
std::size_t WriteUnit(const PackageHeader& header);

// Whether the program phase joins records into one write block: the header
// carries the block sizes and a block is larger than one slot.
bool JoinsRecords(const PackageHeader& header);

// The erase block the range must be made of; 0 when the path has none.
std::uint32_t EraseBlock(const PackageHeader& header);

}  // namespace orvo
