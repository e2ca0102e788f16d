#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "package/package_builder.h"
#include "package/package_file.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {

// A record line with its right checksum, in uppercase hex.
inline std::string Record(std::uint8_t type, std::uint16_t offset,
                          const std::vector<std::uint8_t>& data) {
  char digits[4];
  unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFFu) + type;
  std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(data.size()) & 0xFFu);
  std::string line = std::string(":") + digits;
  std::snprintf(digits, sizeof digits, "%02X", offset >> 8);
  line += digits;
  std::snprintf(digits, sizeof digits, "%02X", offset & 0xFFu);
  line += digits;
  std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(type));
  line += digits;
  for (std::uint8_t byte : data) {
    sum += byte;
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
    line += digits;
  }
  std::snprintf(digits, sizeof digits, "%02X", (0u - sum) & 0xFFu);
  return line + digits;
}

// `count` bytes counting up from `first`.
inline std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// A package stream holding the given body lines (no header).
inline std::unique_ptr<PackageFile> BodyFile(const std::vector<std::string>& lines) {
  std::string plain;
  for (const auto& line : lines) plain += line + "\n";
  return PackageFile::FromString(ScramblePackageText(plain));
}

}  // namespace orvo::test
