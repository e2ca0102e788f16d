#include "package/record_line.h"

namespace orvo {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint8_t> HexByteAt(std::string_view text, std::size_t pos) {
  if (pos > text.size() || text.size() - pos < 2) return std::nullopt;
  int high = HexDigit(text[pos]);
  int low = HexDigit(text[pos + 1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

std::optional<std::uint16_t> HexWordAt(std::string_view text, std::size_t pos) {
  auto high = HexByteAt(text, pos);
  auto low = HexByteAt(text, pos + 2);
  if (!high || !low) return std::nullopt;
  return static_cast<std::uint16_t>(*high * 256 + *low);
}

std::optional<RecordHead> ScanRecordHead(std::string_view text) {
  if (text.size() < kRecordHeadLength || text[0] != ':') return std::nullopt;
  auto count = HexByteAt(text, 1);
  auto offset = HexWordAt(text, 3);
  auto type = HexByteAt(text, 7);
  if (!count || !offset || !type) return std::nullopt;
  return RecordHead{*count, *offset, *type};
}

bool DecodeRecordData(std::string_view text, const RecordHead& head, std::span<std::uint8_t> out,
                      std::uint8_t& checksum) {
  if (head.count > out.size()) return false;
  std::size_t checksum_pos = kRecordDataStart + 2u * head.count;
  auto sum = HexByteAt(text, checksum_pos);
  if (!sum) return false;
  for (std::size_t i = 0; i < head.count; ++i) {
    if (!HexByteAt(text, kRecordDataStart + 2 * i)) return false;
  }
  for (std::size_t i = 0; i < head.count; ++i) {
    out[i] = *HexByteAt(text, kRecordDataStart + 2 * i);
  }
  checksum = *sum;
  return true;
}

std::uint8_t RecordChecksum(std::uint8_t count, std::uint16_t offset, std::uint8_t type,
                            std::span<const std::uint8_t> data) {
  unsigned sum = count + (offset >> 8) + (offset & 0xFFu) + type;
  for (std::uint8_t byte : data) sum += byte;
  return static_cast<std::uint8_t>(0u - sum);
}

}  // namespace orvo
