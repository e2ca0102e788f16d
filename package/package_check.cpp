#include "package/package_check.h"

#include <algorithm>
#include <array>

#include "app/format.h"
#include "package/check_messages.h"
#include "package/hex_record.h"
#include "package/record_line.h"
#include "package/row_image.h"
#include "package/scramble.h"

namespace orvo {

namespace {

using namespace check_text;

constexpr std::size_t kHeaderLines = 10;
constexpr char kTextEndByte = 0x1A;
constexpr std::size_t kMaxStringValue = 19;

// A stored line as the text-mode reader meets it.
struct StoredLine {
  std::string text;             // descrambled, filler dropped
  std::size_t read_length = 0;  // characters the reader takes, line feed included
};

struct HeaderLine {
  std::size_t buffer;
  std::string_view literal;  // number lines: the text before the number
  std::string_view conversion;
  std::size_t label;  // text lines: the label length
};

constexpr std::array<HeaderLine, kHeaderLines> kHeaderLayout = {{
    {kHeaderNumberLine, "Offset:", "%X", 0},
    {kHeaderNumberLine, "End Address:", "%X", 0},
    {kHeaderNumberLine, "DeviceID:", "%d", 0},
    {kHeaderTextLine, "", "", 11},
    {kHeaderTextLine, "", "", 12},
    {kHeaderTextLine, "", "", 13},
    {kHeaderTextLine, "", "", 16},
    {kHeaderTextLine, "", "", 10},
    {kHeaderNumberLine, "CommandEndCode:", "%X", 0},
    {kHeaderNumberLine, "BootLoader Protocol:", "%d", 0},
}};

class Checker {
 public:
  explicit Checker(PackageCheckResult& result) : result_(result) {}

  template <typename... Args>
  void Report(std::size_t line, std::string_view pattern, Args... args) {
    result_.problems.push_back({line, Format(pattern, args...)});
  }

  std::vector<StoredLine> SplitLines(std::string_view stored) {
    std::vector<StoredLine> lines;
    std::size_t end = stored.find(kTextEndByte);
    if (end != std::string_view::npos) {
      std::size_t line =
          static_cast<std::size_t>(std::count(stored.begin(), stored.begin() + end, '\n')) + 1;
      if (end + 1 < stored.size()) Report(line, kTextEnd, stored.size() - end - 1);
      stored = stored.substr(0, end);
    }
    std::size_t start = 0;
    while (start < stored.size()) {
      std::size_t lf = stored.find('\n', start);
      bool ended = lf != std::string_view::npos;
      std::string_view raw = stored.substr(start, ended ? lf - start : std::string_view::npos);
      if (ended && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      StoredLine line;
      line.read_length = raw.size() + (ended ? 1 : 0);
      if (!ended) Report(lines.size() + 1, kNoLineEnd);
      line.text = std::string(raw.substr(0, raw.empty() ? 0 : raw.size() - 1));
      std::size_t before = line.text.size();
      DescrambleLine(line.text);
      if (line.text.size() < before) Report(lines.size() + 1, kZeroByte, line.text.size() + 1);
      lines.push_back(std::move(line));
      start = ended ? lf + 1 : stored.size();
    }
    return lines;
  }

  void CheckLength(std::size_t number, const StoredLine& line, std::size_t buffer) {
    if (line.read_length > buffer - 1) {
      Report(number, kTooLong, line.read_length, buffer, buffer - 1);
    }
  }

  void CheckHeader(const std::vector<StoredLine>& lines) {
    const PackageHeader& h = result_.header;
    for (std::size_t i = 0; i < kHeaderLines && i < lines.size(); ++i) {
      const HeaderLine& layout = kHeaderLayout[i];
      const std::string& text = lines[i].text;
      CheckLength(i + 1, lines[i], layout.buffer);
      if (layout.label == 0) {
        std::uint32_t hex = 0;
        std::int32_t dec = 0;
        bool matched = layout.conversion == "%X" ? ScanHexAfter(text, layout.literal, hex)
                                                 : ScanDecAfter(text, layout.literal, dec);
        if (!matched) {
          Report(i + 1, kNumberPattern, std::string(layout.literal).c_str(),
                 std::string(layout.conversion).c_str());
        }
      } else if (text.size() < layout.label) {
        Report(i + 1, kLabelShort, layout.label);
      } else if (text.size() - layout.label > kMaxStringValue) {
        Report(i + 1, kValueLong, text.size() - layout.label);
      }
    }
    if (lines.size() < kHeaderLines) {
      Report(lines.size() + 1, kHeaderShort, lines.size());
      return;
    }
    if (h.m_nEndAddress < h.m_nOffset) Report(2, kRangeReversed, h.m_nEndAddress, h.m_nOffset);
    if (std::find(std::begin(kKnownProtocols), std::end(kKnownProtocols), h.m_nProtocol) ==
        std::end(kKnownProtocols)) {
      Report(10, kUnknownProtocol, static_cast<unsigned>(h.m_nProtocol));
    }
    if (h.m_nProtocol == 1310 && !h.m_bBlockSizesSet) {
      Report(3, kUnknownDevice, static_cast<unsigned>(h.m_nDeviceId));
    }
  }

  void CheckNvmBody(const std::vector<StoredLine>& lines) {
    if (lines.size() <= kHeaderLines) {
      Report(kHeaderLines + 1, kNoCount);
      return;
    }
    const StoredLine& count_line = lines[kHeaderLines];
    CheckLength(kHeaderLines + 1, count_line, kHexLineBuffer);
    std::int32_t count = 0;
    if (!ScanDecAfter(count_line.text, "N=", count)) {
      Report(kHeaderLines + 1, kNoCount);
      return;
    }
    std::size_t commands = lines.size() - kHeaderLines - 1;
    if (count < 0 || static_cast<std::size_t>(count) != commands) {
      Report(kHeaderLines + 1, kCountMismatch, count, commands);
    }
    for (std::size_t i = kHeaderLines + 1; i < lines.size(); ++i) {
      CheckLength(i + 1, lines[i], kHexLineBuffer);
      if (lines[i].text.empty()) Report(i + 1, kEmptyCommand);
    }
  }

  void CheckRecordBody(const std::vector<StoredLine>& lines) {
    std::uint32_t upper = 0;       // the readers' 8-bit upper address
    std::uint32_t word_upper = 0;  // the row image's full upper address
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
      std::size_t number = i + 1;
      const std::string& text = lines[i].text;
      CheckLength(number, lines[i], kHexLineBuffer);
      auto head = ScanRecordHead(text);
      if (!head) {
        Report(number, kNotRecord);
        continue;
      }
      std::size_t expected = kRecordDataStart + 2u * head->count + 2;
      if (text.size() < expected) {
        Report(number, kShortRecord, static_cast<unsigned>(head->count));
        continue;
      }
      std::array<std::uint8_t, 256> data{};
      std::uint8_t checksum = 0;
      if (!DecodeRecordData(text, *head, data, checksum)) {
        Report(number, kBadDigit);
        continue;
      }
      if (text.size() > expected) Report(number, kTrailing, text.size() - expected);
      auto bytes = std::span<const std::uint8_t>(data.data(), head->count);
      std::uint8_t sum = RecordChecksum(head->count, head->offset, head->type, bytes);
      if (sum != checksum) {
        Report(number, kChecksum, static_cast<unsigned>(checksum), static_cast<unsigned>(sum));
      }
      switch (head->type) {
        case kHexData:
          CheckData(number, *head, upper * 65536u + head->offset, (word_upper + head->offset) / 2);
          break;
        case kHexExtendedLinear:
          if (head->count != 2) {
            Report(number, kUpperCount, static_cast<unsigned>(head->count));
          } else {
            unsigned value = data[0] * 256u + data[1];
            if (value > 0xFF) Report(number, kUpperTooHigh, value);
            upper = data[1];
            word_upper = value * 65536u;
          }
          break;
        case kHexEnd:
          break;
        default:
          Report(number, kUnknownType, static_cast<unsigned>(head->type));
      }
    }
  }

  void CheckData(std::size_t number, const RecordHead& head, std::uint32_t full,
                 std::uint32_t word) {
    const PackageHeader& h = result_.header;
    if (full < h.m_nOffset || full > h.m_nEndAddress) {
      Report(number, kOutOfRange, full, h.m_nOffset, h.m_nEndAddress);
    }
    if (h.m_nProtocol == kRowImageProtocol && head.count > 0 && word >= kProtectedWordFirst &&
        word < kProtectedWordEnd) {
      Report(number, kProtected, word);
    }
  }

 private:
  PackageCheckResult& result_;
};

}  // namespace

PackageCheckResult CheckPackage(std::string_view stored) {
  PackageCheckResult result;
  auto file = PackageFile::FromString(std::string(stored));
  ReadPackageHeader(*file, result.header);

  Checker checker(result);
  std::vector<StoredLine> lines = checker.SplitLines(stored);
  result.lines = lines.size();
  checker.CheckHeader(lines);
  if (lines.size() >= kHeaderLines) {
    if (result.header.m_nProtocol == kNvmProtocol) {
      checker.CheckNvmBody(lines);
    } else {
      checker.CheckRecordBody(lines);
    }
  }
  std::stable_sort(
      result.problems.begin(), result.problems.end(),
      [](const PackageProblem& a, const PackageProblem& b) { return a.line < b.line; });
  return result;
}

}  // namespace orvo
