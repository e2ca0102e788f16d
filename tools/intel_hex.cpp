/*
 * Turns Intel HEX text into runs of bytes with absolute addresses, and collects errors and
 * warnings by line number. It makes one pass over the lines, and a record counts only after its
 * colon, digits, minimum size, count and checksum have passed in that order. A faulty record is
 * reported and skipped, so one pass reports errors across the whole file. Address records set the
 * mode and base that later data records use. Runs from good records are kept beside the errors, so
 * callers must ask ok() before using them.
 */
#include "tools/intel_hex.h"

#include "base/format.h"
#include "package/record_line.h"
#include "tools/pack_messages.h"

namespace orvo::pack {

namespace {

enum class Addressing { kSegment, kLinear };

constexpr std::uint8_t kData = 0x00;
constexpr std::uint8_t kEndOfFile = 0x01;
constexpr std::uint8_t kExtendedSegment = 0x02;
constexpr std::uint8_t kStartSegment = 0x03;
constexpr std::uint8_t kExtendedLinear = 0x04;
constexpr std::uint8_t kStartLinear = 0x05;
constexpr std::size_t kFixedBytes = 5;  // count, two address bytes, type, checksum

// Lines are split at '\n' only, so the '\r' of a CRLF file would otherwise be taken for a digit.
std::string_view TrimRight(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

// On failure the vector may already hold the bytes decoded before the bad digit, so the caller
// must discard it.
bool DecodeBytes(std::string_view digits, std::vector<std::uint8_t>& bytes) {
  if (digits.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    auto byte = HexByteAt(digits, i);
    if (!byte) return false;
    bytes.push_back(*byte);
  }
  return true;
}

}  // namespace

IntelHexImage ParseIntelHex(std::string_view text) {
  IntelHexImage image;
  auto error = [&](std::size_t line, std::string message) {
    image.errors.push_back({line, std::move(message)});
  };
  // Until an address record comes, a record's offset is its absolute address.
  Addressing mode = Addressing::kLinear;
  std::uint32_t base = 0;
  bool ended = false;
  std::size_t after_end = 0;
  std::size_t end_line = 0;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::string_view line =
        TrimRight(text.substr(start, lf == std::string_view::npos ? lf : lf - start));
    start = lf == std::string_view::npos ? text.size() : lf + 1;
    ++number;
    if (line.empty()) continue;
    // Counted, not parsed. Blank lines were passed over above and do not add to the count.
    if (ended) {
      ++after_end;
      continue;
    }
    if (line[0] != ':') {
      error(number, std::string(text::kNoColon));
      continue;
    }
    std::vector<std::uint8_t> bytes;
    if (!DecodeBytes(line.substr(1), bytes)) {
      error(number, std::string(text::kOddDigits));
      continue;
    }
    if (bytes.size() < kFixedBytes) {
      error(number, std::string(text::kTooShort));
      continue;
    }
    unsigned count = bytes[0];
    if (bytes.size() - kFixedBytes != count) {
      error(number, Format(text::kLengthMismatch, bytes.size() - kFixedBytes, count));
      continue;
    }
    // All bytes of a record, checksum included, add up to 0 modulo 256. For :0100000041BE the sum
    // before the checksum is 0x42, so 0xBE is needed.
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
    unsigned needed = (0u - sum) & 0xFFu;
    if (bytes.back() != needed) {
      error(number, Format(text::kBadChecksum, static_cast<unsigned>(bytes.back()), needed));
      continue;
    }
    std::uint16_t offset = static_cast<std::uint16_t>(bytes[1] * 256 + bytes[2]);
    std::uint8_t type = bytes[3];
    auto data = std::span<const std::uint8_t>(bytes).subspan(4, count);
    auto expect_count = [&](unsigned wanted) {
      if (count == wanted) return true;
      error(number, Format(text::kAddressCount, static_cast<unsigned>(type), wanted, count));
      return false;
    };
    switch (type) {
      case kData:
        if (mode == Addressing::kLinear) {
          image.runs.push_back({base + offset, {data.begin(), data.end()}, number});
        } else {
          // Segment addressing wraps within its 64 KiB segment.
          for (std::size_t i = 0; i < data.size(); ++i) {
            std::uint32_t address = base + ((offset + i) & 0xFFFFu);
            // With base 0x10000 and offset 0xFFFF, two bytes go to 0x1FFFF and 0x10000, which
            // makes two runs. Testing i == 0 first also keeps back() from being called on an empty
            // list.
            if (i == 0 || address != image.runs.back().address + image.runs.back().bytes.size()) {
              image.runs.push_back({address, {}, number});
            }
            image.runs.back().bytes.push_back(data[i]);
          }
        }
        break;
      case kEndOfFile:
        ended = true;
        end_line = number;
        break;
      case kExtendedSegment:
        if (expect_count(2)) {
          mode = Addressing::kSegment;
          // A segment value of 0x1000 gives base 0x10000.
          base = static_cast<std::uint32_t>(data[0] * 256 + data[1]) * 16u;
        }
        break;
      case kExtendedLinear:
        if (expect_count(2)) {
          mode = Addressing::kLinear;
          // The value is made unsigned before the shift, so 0x8000 and above do not overflow a
          // signed int; 0x0800 gives 0x08000000.
          base = static_cast<std::uint32_t>(data[0] * 256 + data[1]) << 16;
        }
        break;
      case kStartSegment:
      case kStartLinear:
        // The result is not needed: a wrong count is already recorded as an error, and the address
        // itself is not used.
        expect_count(4);
        break;
      default:
        error(number, Format(text::kUnknownType, static_cast<unsigned>(type)));
    }
  }
  // The line is the last one read, or 0 for an empty text, which PrintFindings prints without a
  // line number.
  if (!ended) image.warnings.push_back({number, std::string(text::kNoEnd)});
  if (after_end > 0) image.warnings.push_back({end_line, Format(text::kAfterEnd, after_end)});
  return image;
}

}  // namespace orvo::pack
