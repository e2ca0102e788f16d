#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_header.h"
#include "tools/intel_hex.h"

namespace orvo::pack {

// Data records carry 16 bytes; the covered range is cut into whole blocks of
// 64 bytes, so every write block of 8, 16 or 64 bytes is whole.
inline constexpr std::uint32_t kRecordBytes = 16;
inline constexpr std::uint32_t kBlockBytes = 64;
inline constexpr std::uint8_t kFillByte = 0xFF;
inline constexpr std::size_t kLongestLine = 97;  // 100-byte buffer, filler and line feed

// One record line in upper-case hex with its checksum.
std::string FormatRecord(std::uint8_t type, std::uint16_t offset,
                         std::span<const std::uint8_t> data);

// Takes the ten lines of a plain header file (LF or CR LF) and reads them as
// the update reads a header. `lines` gets the ten lines without line ends.
bool LoadPlainHeader(std::string_view plain, std::vector<std::string>& lines, PackageHeader& header,
                     std::vector<Finding>& errors);

// The record lines of a firmware package: the image's data within the
// header's range, filled with FF over whole 64-byte blocks from the first to
// the last data byte, 16 bytes a record, a type-4 record wherever the upper
// 16 address bits change, and the end record. Records that would start above
// the end address hold only fill and are left out.
std::vector<std::string> RecordBody(const IntelHexImage& image, const PackageHeader& header,
                                    std::vector<Finding>& errors, std::vector<Finding>& warnings);

// The body of an NVM package: "N=<count>", then every non-blank command line.
std::vector<std::string> NvmBody(std::string_view commands, std::vector<Finding>& errors);

// The stored form of plain package text, refusing lines that would not
// survive scrambling (a zero byte, or a byte that would scramble into a
// line-control byte).
bool ScramblePlain(std::string_view plain, std::string& stored, std::vector<Finding>& errors);

}  // namespace orvo::pack
