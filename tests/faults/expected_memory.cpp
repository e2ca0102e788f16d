#include "tests/faults/expected_memory.h"

#include <algorithm>
#include <cctype>

#include "sim/units/an1094_bootloader.h"
#include "tests/faults/plain_package.h"

namespace orvo::test {
namespace {

constexpr std::size_t kHeaderLines = 10;
// A row of the COM-port bootloader: 64 words, stored packed as 96 bytes.
constexpr std::size_t kRowWords = 64;

void Mark(ExpectedMemory& e, std::size_t from, std::size_t to) {
  for (std::size_t a = from; a < to && a < e.memory.size(); ++a) e.in_range[a] = true;
}

// Records written within Offset..End Address, the rest of the range erased.
void ExpectRecords(ExpectedMemory& e, const std::vector<std::string>& lines) {
  const auto offset = HeaderNumber(lines[0], "Offset:", 16);
  const auto end = HeaderNumber(lines[1], "End Address:", 16);
  if (!offset || !end || *end < *offset) return;
  for (std::size_t a = *offset; a <= *end && a < e.memory.size(); ++a) e.memory[a] = 0xFF;
  Mark(e, *offset, *end + 1);
  std::uint32_t upper = 0;
  for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
    const auto record = ParseRecord(lines[i]);
    if (!record || record->type == 1) break;
    if (record->type == 4 && record->data.size() == 2) upper = record->data[1];
    if (record->type != 0) continue;
    for (std::size_t b = 0; b < record->data.size(); ++b) {
      const std::size_t a = upper * 65536u + record->offset + b;
      if (a < e.memory.size()) e.memory[a] = record->data[b];
    }
  }
}

// The row image: each data line's bytes in pairs, one word each (the first
// byte high), from word address (upper + offset) / 2 on; rows that take a
// word are written whole (words not given stay erased), with the unit's own
// reset jump kept at the start of row 0.
void ExpectRows(ExpectedMemory& e, const std::vector<std::string>& lines) {
  const std::size_t rows = e.memory.size() / sim::kAn1094RowSize;
  std::vector<std::vector<std::uint16_t>> words(rows);
  std::uint32_t upper = 0;
  for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
    const auto record = ParseRecord(lines[i]);
    if (!record) continue;
    if (record->type == 4 && record->data.size() == 2) {
      upper = (record->data[0] * 256u + record->data[1]) * 65536u;
    }
    if (record->type != 0 || record->count == 0) continue;
    const std::uint32_t word = (upper + record->offset) / 2;
    std::size_t row = word / kRowWords;
    std::size_t column = word % kRowWords;
    const std::string& text = lines[i];
    for (std::size_t at = 9; at < 9 + 2 * std::size_t{record->count}; at += 4) {
      if (column == kRowWords) {
        ++row;
        column = 0;
      }
      if (row >= rows) break;
      if (words[row].empty()) words[row].assign(kRowWords, 0xFFFF);
      // An odd count leaves the last word's low byte erased.
      const std::size_t end = 9 + 2 * std::size_t{record->count};
      const std::string digits =
          text.substr(at, 2) + (at + 2 < end ? text.substr(at + 2, 2) : "FF");
      const auto value = ParseRecord(":02000000" + digits + "00");
      if (!value) break;
      words[row][column++] = static_cast<std::uint16_t>(value->data[0] * 256u + value->data[1]);
    }
  }
  for (std::size_t r = 0; r < rows; ++r) {
    if (words[r].empty()) continue;
    const std::size_t base = r * sim::kAn1094RowSize;
    for (std::size_t i = 0; i < kRowWords / 2; ++i) {
      e.memory[base + 3 * i] = static_cast<std::uint8_t>(words[r][2 * i] >> 8);
      e.memory[base + 3 * i + 1] = static_cast<std::uint8_t>(words[r][2 * i] & 0xFF);
      e.memory[base + 3 * i + 2] = static_cast<std::uint8_t>(words[r][2 * i + 1] >> 8);
    }
    if (r == 0) {
      std::copy(sim::kAn1094ResetJump.begin(), sim::kAn1094ResetJump.end(), e.memory.begin());
    }
    Mark(e, base, base + sim::kAn1094RowSize);
  }
}

}  // namespace

ExpectedMemory Expect(Body body, std::string_view stored, const std::string& image,
                      const UnitSnapshot& before) {
  ExpectedMemory e;
  e.memory = before.before;
  e.in_range.assign(e.memory.size(), false);
  const std::vector<std::string> lines = PlainLines(stored);
  if (lines.size() < kHeaderLines) return e;
  switch (body) {
    case Body::kRecords:
      ExpectRecords(e, lines);
      break;
    case Body::kRowImage:
      ExpectRows(e, lines);
      break;
    case Body::kNvmCommands:
      // The lines after the count.
      if (lines.size() > kHeaderLines + 1) {
        e.nvm_lines.assign(lines.begin() + kHeaderLines + 1, lines.end());
      }
      break;
    case Body::kDisplayImage: {
      // The image at address 0, the rest of its last sector erased.
      const std::size_t sector = std::max<std::size_t>(before.sector, 1);
      const std::size_t end = (image.size() + sector - 1) / sector * sector;
      for (std::size_t a = 0; a < end && a < e.memory.size(); ++a) {
        e.memory[a] = a < image.size() ? static_cast<std::uint8_t>(image[a]) : 0xFF;
      }
      Mark(e, 0, end);
      break;
    }
    case Body::kEthernetImage:
      e.memory.assign(image.begin(), image.end());
      e.in_range.assign(e.memory.size(), true);
      e.whole_is_image = true;
      break;
  }
  return e;
}

std::string Malformed(Body body, std::string_view stored) {
  const std::vector<std::string> lines = PlainLines(stored);
  if (lines.size() < kHeaderLines) return "the header is cut short";
  if (body == Body::kNvmCommands) {
    const std::size_t commands =
        lines.size() - kHeaderLines - (lines.size() > kHeaderLines ? 1 : 0);
    if (lines.size() == kHeaderLines || lines[kHeaderLines] != "N=" + std::to_string(commands)) {
      return "the NVM count does not match its " + std::to_string(commands) + " commands";
    }
    return "";
  }
  if (body != Body::kRecords && body != Body::kRowImage) return "";
  bool ended = false;
  for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (ended) return where + "a line after the end record";
    const auto record = ParseRecord(lines[i]);
    if (!record) return where + "not a whole record";
    if (RecordText(record->count, record->offset, record->type, record->data) !=
        lines[i].substr(0, 11 + 2 * std::size_t{record->count})) {
      // Lower-case digits spell the same record.
      std::string upper = lines[i].substr(0, 11 + 2 * std::size_t{record->count});
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (RecordText(record->count, record->offset, record->type, record->data) != upper) {
        return where + "wrong checksum";
      }
    }
    if (record->type != 0 && record->type != 1 && record->type != 4) {
      return where + "record type " + std::to_string(record->type);
    }
    ended = record->type == 1;
  }
  return ended ? "" : "no end record";
}

long FirstChangedOutside(const ExpectedMemory& expected, const UnitSnapshot& now) {
  if (expected.whole_is_image) return -1;
  const std::size_t size = std::min(now.before.size(), now.after.size());
  for (std::size_t a = 0; a < size; ++a) {
    const bool inside = a < expected.in_range.size() && expected.in_range[a];
    if (!inside && now.after[a] != now.before[a]) return static_cast<long>(a);
  }
  return now.before.size() == now.after.size() ? -1 : static_cast<long>(size);
}

bool HoldsPackage(const ExpectedMemory& expected, const UnitSnapshot& now) {
  return now.after == expected.memory && now.nvm_lines == expected.nvm_lines;
}

}  // namespace orvo::test
