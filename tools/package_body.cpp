#include "tools/package_body.h"

#include <algorithm>
#include <optional>

#include "base/format.h"
#include "package/package_builder.h"
#include "package/package_file.h"
#include "package/scramble.h"
#include "tools/pack_messages.h"

namespace orvo::pack {

namespace {

constexpr std::size_t kHeaderLineCount = 10;
constexpr std::uint32_t kReaderAddressLimit = 0x1000000;  // 24-bit addresses

// The views point into `text`, which must outlive them. A final line feed adds no empty last line,
// but empty lines in between are kept so that index + 1 stays the input line number.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return lines;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::uint32_t RoundDown(std::uint32_t value, std::uint32_t step) {
  return value / step * step;
}

// The in-range bytes laid out over [first, first + size), with who wrote them.
struct Layout {
  // Block-aligned once RecordBody sets it, so steps of kRecordBytes from here land on 16-byte
  // boundaries.
  std::uint32_t first = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> source_line;  // 0: fill
};

}  // namespace

// `data` must hold at most 255 bytes, as the count field is one byte.
std::string FormatRecord(std::uint8_t type, std::uint16_t offset,
                         std::span<const std::uint8_t> data) {
  auto count = static_cast<std::uint8_t>(data.size());
  std::string line = Format(":%02X%04X%02X", static_cast<unsigned>(count),
                            static_cast<unsigned>(offset), static_cast<unsigned>(type));
  unsigned sum = count + (offset >> 8) + (offset & 0xFFu) + type;
  for (std::uint8_t byte : data) {
    line += Format("%02X", static_cast<unsigned>(byte));
    sum += byte;
  }
  // The checksum makes all record bytes add up to 0 modulo 256. The end record sums to 1, giving
  // FF and the line ":00000001FF".
  return line + Format("%02X", (0u - sum) & 0xFFu);
}

bool LoadPlainHeader(std::string_view plain, std::vector<std::string>& lines, PackageHeader& header,
                     std::vector<Finding>& errors) {
  std::vector<std::string_view> all = SplitLines(plain);
  while (!all.empty() && IsBlank(all.back())) all.pop_back();
  if (all.size() < kHeaderLineCount) {
    errors.push_back({all.size() + 1, Format(text::kHeaderLines, all.size())});
    return false;
  }
  if (all.size() > kHeaderLineCount) {
    errors.push_back({kHeaderLineCount + 1, std::string(text::kHeaderExtra)});
    return false;
  }
  lines.assign(all.begin(), all.end());
  std::string joined;
  for (const auto& line : lines) joined += line + "\n";
  // The header reader takes its input from a PackageFile, so the plain lines are rejoined with
  // bare line feeds and scrambled first.
  auto file = PackageFile::FromString(ScramblePackageText(joined));
  ReadPackageHeader(*file, header);
  return true;
}

std::vector<std::string> RecordBody(const IntelHexImage& image, const PackageHeader& header,
                                    std::vector<Finding>& errors, std::vector<Finding>& warnings) {
  const std::uint32_t low = header.m_nOffset;
  const std::uint32_t high = header.m_nEndAddress;
  std::size_t outside = 0;
  std::optional<std::uint32_t> first, last;
  for (const DataRun& run : image.runs) {
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      std::uint32_t address = run.address + static_cast<std::uint32_t>(i);
      // Both bounds are inclusive.
      if (address < low || address > high) {
        ++outside;
        continue;
      }
      first = std::min(first.value_or(address), address);
      last = std::max(last.value_or(address), address);
    }
  }
  if (outside > 0) warnings.push_back({0, Format(text::kOutOfRange, outside, low, high)});
  std::vector<std::string> body;
  if (!first) {
    warnings.push_back({0, Format(text::kNoData, low, high)});
    body.push_back(FormatRecord(1, 0, {}));
    return body;
  }
  // Checked before the layout is allocated, which also caps the buffer at 16 MiB and keeps the
  // rounding of `end` from overflowing.
  if (*last >= kReaderAddressLimit) {
    errors.push_back({0, Format(text::kBeyond24Bits, *last)});
    return body;
  }

  Layout layout;
  layout.first = std::max(RoundDown(*first, kBlockBytes), RoundDown(low, kBlockBytes));
  // One past the last block: data from 0x1010 to 0x1085 gives a layout from 0x1000 up to 0x10C0.
  std::uint32_t end = RoundDown(*last, kBlockBytes) + kBlockBytes;
  layout.bytes.assign(end - layout.first, kFillByte);
  layout.source_line.assign(end - layout.first, 0);
  for (const DataRun& run : image.runs) {
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      std::uint32_t address = run.address + static_cast<std::uint32_t>(i);
      if (address < low || address > high) continue;
      std::size_t at = address - layout.first;
      // Repeated bytes are accepted if they agree; only differing values are an error. The test
      // relies on nonzero run lines, since 0 marks fill.
      if (layout.source_line[at] != 0 && layout.bytes[at] != run.bytes[i]) {
        errors.push_back({run.line, Format(text::kOverlap, address,
                                           static_cast<std::size_t>(layout.source_line[at]))});
      }
      layout.bytes[at] = run.bytes[i];
      layout.source_line[at] = static_cast<std::uint32_t>(run.line);
    }
  }
  // Errors the caller's list held on entry also stop the work here, with an empty body.
  if (!errors.empty()) return body;

  std::uint32_t upper = 0;
  for (std::uint32_t address = layout.first; address < end; address += kRecordBytes) {
    if (address > high) break;
    std::size_t at = address - layout.first;
    auto data = std::span<const std::uint8_t>(layout.bytes).subspan(at, kRecordBytes);
    bool has_data =
        std::any_of(layout.source_line.begin() + static_cast<std::ptrdiff_t>(at),
                    layout.source_line.begin() + static_cast<std::ptrdiff_t>(at) + kRecordBytes,
                    [](std::uint32_t line) { return line != 0; });
    // Happens when the offset is not block-aligned. With low 0x1028, the records at 0x1000 and
    // 0x1010 are skipped; the one at 0x1020 is written, with a warning, only if it holds data, and
    // then its first 8 bytes are fill.
    if (address < low) {
      if (!has_data) continue;
      warnings.push_back({0, Format(text::kBelowOffset, low, address)});
    }
    // Starting from 0, no type-4 record is written below 0x10000. Address 0x12340 first yields
    // ":020000040001F9", then a data record at offset 2340. Aligned records never straddle a 64
    // KiB boundary.
    if (address >> 16 != upper) {
      upper = address >> 16;
      const std::uint8_t value[2] = {static_cast<std::uint8_t>(upper >> 8),
                                     static_cast<std::uint8_t>(upper & 0xFFu)};
      body.push_back(FormatRecord(4, 0, value));
    }
    body.push_back(FormatRecord(0, static_cast<std::uint16_t>(address & 0xFFFFu), data));
  }
  body.push_back(FormatRecord(1, 0, {}));
  return body;
}

std::vector<std::string> NvmBody(std::string_view commands, std::vector<Finding>& errors) {
  std::vector<std::string> lines;
  std::vector<std::string_view> all = SplitLines(commands);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (IsBlank(all[i])) continue;
    if (all[i].size() > kLongestLine) {
      errors.push_back({i + 1, Format(text::kCommandTooLong, all[i].size())});
    }
    lines.emplace_back(all[i]);
  }
  // The count is taken before the insertion, so it leaves out the "N=" line itself; input without
  // commands gives "N=0".
  lines.insert(lines.begin(), Format("N=%zu", lines.size()));
  return lines;
}

bool ScramblePlain(std::string_view plain, std::string& stored, std::vector<Finding>& errors) {
  std::vector<std::string_view> lines = SplitLines(plain);
  // Only errors added by this call make it fail; on failure `stored` is left untouched.
  std::size_t before = errors.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find('\0') != std::string_view::npos) {
      errors.push_back({i + 1, std::string(text::kNulByte)});
      continue;
    }
    std::string scrambled(lines[i]);
    ScrambleLine(scrambled);
    for (std::size_t column = 0; column < scrambled.size(); ++column) {
      char c = scrambled[column];
      // Tested after scrambling, as a harmless plain byte may turn into one of these. The finding
      // names the plain byte at the same column, so ScrambleLine must keep positions, and only the
      // first such byte of a line is reported.
      if (c == '\n' || c == '\r' || c == '\0' || c == '\x1a') {
        errors.push_back(
            {i + 1, Format(text::kUnsafeByte,
                           static_cast<unsigned>(static_cast<unsigned char>(lines[i][column])),
                           column + 1)});
        break;
      }
    }
  }
  if (errors.size() != before) return false;
  stored = ScramblePackageText(plain);
  return true;
}

}  // namespace orvo::pack
