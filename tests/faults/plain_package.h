#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::test {

// The package's lines in plain text, read the way a text-mode reader meets
// the stored file, with the test's own code: the file ends at 0x1A, CR LF
// reads as LF, each line's last character (the filler) is dropped, the rest
// is descrambled and ends at a zero byte. The key comes from scrambling a
// known text, not from the updater's reader.
std::vector<std::string> PlainLines(std::string_view stored);

// One record line taken apart; none when it is not a whole record.
struct PlainRecord {
  std::uint8_t count = 0;
  std::uint16_t offset = 0;
  std::uint8_t type = 0;
  std::vector<std::uint8_t> data;
  std::uint8_t checksum = 0;
};
std::optional<PlainRecord> ParseRecord(std::string_view line);

// The record as a line, with the right checksum.
std::string RecordText(std::uint8_t count, std::uint16_t offset, std::uint8_t type,
                       const std::vector<std::uint8_t>& data);

// The value of a header number line "<literal> <digits>" in base `base`.
std::optional<std::uint64_t> HeaderNumber(std::string_view line, std::string_view literal,
                                          int base);

}  // namespace orvo::test
