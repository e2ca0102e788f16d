#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "package/package_file.h"
#include "package/package_header.h"

namespace orvo {

// The record state shared by the HEX readers and their callers.
struct HexRecord {
  std::uint8_t m_nLength = 0;
  std::uint16_t m_nAddress = 0;
  std::uint8_t m_nType = 0;
  std::uint8_t m_nChecksum = 0;
  std::uint8_t m_nUpperAddress = 0;
};

inline constexpr std::uint8_t kHexData = 0;
inline constexpr std::uint8_t kHexEnd = 1;
inline constexpr std::uint8_t kHexExtendedLinear = 4;
inline constexpr std::size_t kHexLineBuffer = 100;

// True when the body of the package `file` (read past its header) holds an
// end record (type 01) before the file ends. A package cut short (by a 0x1A
// or a lost tail) reads like one whose data simply ended: its readers cannot
// tell, so the paths that write records ask this first.
bool BodyHasEndRecord(PackageFile& file);

// One record line per call. Returns 1 when the line was taken (data with a
// right checksum, the end of usable data, or a non-data record) and 0 for a
// data line with a wrong checksum. Data goes to the start of `buffer`.
int ReadHexRecord(PackageFile& file, const PackageHeader& header, HexRecord& record,
                  std::span<std::uint8_t, 100> buffer);

// Up to four record lines per call, their data one after the other in
// `buffer`; `gathered` is the number of data bytes stored by this call, and
// `first_offset` (when given) the load offset of its first data line, which
// m_nAddress no longer holds once the end of data is reported.
int ReadHexBlock(PackageFile& file, const PackageHeader& header, HexRecord& record,
                 std::span<std::uint8_t, 200> buffer, std::size_t& gathered,
                 std::uint16_t* first_offset = nullptr);

}  // namespace orvo
