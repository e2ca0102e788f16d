#include "tests/faults/plain_package.h"

#include <array>
#include <cstdio>

#include "package/package_builder.h"

namespace orvo::test {
namespace {

// The eight key bytes: a known plain line scrambled, minus the plain line.
const std::array<std::uint8_t, 8>& Key() {
  static const std::array<std::uint8_t, 8> key = [] {
    const std::string plain = "AAAAAAAA";
    const std::string stored = ScramblePackageText(plain + "\n");
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(stored[i]) - 'A');
    }
    return bytes;
  }();
  return key;
}

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::uint32_t> Hex(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const int d = Digit(text[i]);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

}  // namespace

std::vector<std::string> PlainLines(std::string_view stored) {
  if (const auto end = stored.find('\x1A'); end != std::string_view::npos) {
    stored = stored.substr(0, end);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < stored.size()) {
    const std::size_t lf = stored.find('\n', start);
    std::string_view raw = stored.substr(start, lf == std::string_view::npos ? lf : lf - start);
    if (lf != std::string_view::npos && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (!raw.empty()) raw.remove_suffix(1);  // the filler
    std::string line;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const auto plain = static_cast<char>(static_cast<std::uint8_t>(raw[i]) - Key()[i % 8]);
      if (plain == '\0') break;
      line += plain;
    }
    lines.push_back(std::move(line));
    start = lf == std::string_view::npos ? stored.size() : lf + 1;
  }
  return lines;
}

std::optional<PlainRecord> ParseRecord(std::string_view line) {
  if (line.empty() || line[0] != ':') return std::nullopt;
  const auto count = Hex(line, 1, 2);
  const auto offset = Hex(line, 3, 4);
  const auto type = Hex(line, 7, 2);
  if (!count || !offset || !type) return std::nullopt;
  PlainRecord record;
  record.count = static_cast<std::uint8_t>(*count);
  record.offset = static_cast<std::uint16_t>(*offset);
  record.type = static_cast<std::uint8_t>(*type);
  for (std::size_t i = 0; i < record.count; ++i) {
    const auto byte = Hex(line, 9 + 2 * i, 2);
    if (!byte) return std::nullopt;
    record.data.push_back(static_cast<std::uint8_t>(*byte));
  }
  const auto checksum = Hex(line, 9 + 2 * std::size_t{record.count}, 2);
  if (!checksum) return std::nullopt;
  record.checksum = static_cast<std::uint8_t>(*checksum);
  return record;
}

std::string RecordText(std::uint8_t count, std::uint16_t offset, std::uint8_t type,
                       const std::vector<std::uint8_t>& data) {
  unsigned sum = count + (offset >> 8) + (offset & 0xFFu) + type;
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X%02X", count, offset, type);
  std::string line = text;
  for (const std::uint8_t byte : data) {
    std::snprintf(text, sizeof text, "%02X", byte);
    line += text;
    sum += byte;
  }
  std::snprintf(text, sizeof text, "%02X", (0x100u - (sum & 0xFFu)) & 0xFFu);
  return line + text;
}

std::optional<std::uint64_t> HeaderNumber(std::string_view line, std::string_view literal,
                                          int base) {
  if (!line.starts_with(literal)) return std::nullopt;
  std::size_t i = literal.size();
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::uint64_t value = 0;
  bool any = false;
  for (; i < line.size(); ++i) {
    const int d = Digit(line[i]);
    if (d < 0 || d >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFull) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

}  // namespace orvo::test
