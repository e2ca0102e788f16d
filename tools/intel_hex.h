#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::pack {

// A finding in an input file, at a 1-based line.
struct Finding {
  std::size_t line = 0;
  std::string message;
};

// Data bytes at consecutive addresses, as one data record gave them.
struct DataRun {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
  std::size_t line = 0;
};

struct IntelHexImage {
  std::vector<DataRun> runs;
  std::vector<Finding> errors;
  std::vector<Finding> warnings;
  bool ok() const { return errors.empty(); }
};

// Reads an Intel HEX file: data (00), end of file (01), extended segment
// (02) and extended linear (04) addresses; start addresses (03, 05) are
// ignored. Every record's length and checksum are verified. Blank lines are
// skipped; lines after the end record are ignored with a warning.
IntelHexImage ParseIntelHex(std::string_view text);

}  // namespace orvo::pack
