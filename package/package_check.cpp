#include "package/package_check.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/format.h"
#include "package/check_messages.h"
#include "package/device_layout.h"
#include "package/hex_record.h"
#include "package/path_table.h"
#include "package/record_line.h"
#include "package/row_image.h"
#include "package/scramble.h"
#include "package/write_rules.h"

namespace orvo {

namespace {

using namespace check_text;

constexpr std::size_t kHeaderLines = 10;
constexpr char kTextEndByte = 0x1A;
constexpr std::size_t kMaxStringValue = 19;
constexpr std::size_t kNvmLineBuffer = 100;
constexpr std::size_t kVerifyGroup = 4;
// The display image starts with its two-byte marker.
constexpr std::uintmax_t kDisplayMarkerBytes = 2;

// A stored line as the text-mode reader meets it.
struct StoredLine {
  std::string text;             // descrambled, filler dropped
  std::size_t read_length = 0;  // characters the reader takes, line feed included
};

enum class Number { kHex, kDec16 };

struct HeaderLine {
  std::size_t buffer;
  std::string_view literal;  // number lines: the text before the number
  Number number;
  std::size_t label;  // text lines: the label length
};

constexpr std::array<HeaderLine, kHeaderLines> kHeaderLayout = {{
    {kHeaderNumberLine, "Offset:", Number::kHex, 0},
    {kHeaderNumberLine, "End Address:", Number::kHex, 0},
    {kHeaderNumberLine, "DeviceID:", Number::kDec16, 0},
    {kHeaderTextLine, "", Number::kHex, 11},
    {kHeaderTextLine, "", Number::kHex, 12},
    {kHeaderTextLine, "", Number::kHex, 13},
    {kHeaderTextLine, "", Number::kHex, 16},
    {kHeaderTextLine, "", Number::kHex, 10},
    {kHeaderNumberLine, "CommandEndCode:", Number::kHex, 0},
    {kHeaderNumberLine, "BootLoader Protocol:", Number::kDec16, 0},
}};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A number line as written: its literal, blanks, the digits and at most
// trailing blanks. No sign, no "0x", nothing else on the line.
enum class StrictNumber { kOk, kNoMatch, kTooLarge };
StrictNumber ScanStrict(std::string_view text, const HeaderLine& layout) {
  if (!text.starts_with(layout.literal)) return StrictNumber::kNoMatch;
  std::size_t i = layout.literal.size();
  while (i < text.size() && IsBlank(text[i])) ++i;
  const std::size_t first = i;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = layout.number == Number::kHex        ? HexDigit(text[i])
                      : (text[i] >= '0' && text[i] <= '9') ? text[i] - '0'
                                                           : -1;
    if (digit < 0) break;
    value = value * (layout.number == Number::kHex ? 16u : 10u) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) value = 0x100000000u;  // stays too large, never wraps
  }
  if (i == first) return StrictNumber::kNoMatch;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return StrictNumber::kNoMatch;
  const std::uint64_t limit = layout.number == Number::kHex ? 0xFFFFFFFFu : 0xFFFFu;
  return value > limit ? StrictNumber::kTooLarge : StrictNumber::kOk;
}

// The paths whose write blocks a package's records must fit.
bool HasWriteBlocks(std::uint16_t protocol) {
  return PathFor(protocol).write_unit.from != BlockFrom::kNone;
}

// The write blocks and read-back groups of the serial bootloaders' program
// and verify phases, fed one record at a time in file order.
class WriteBlockRules {
 public:
  explicit WriteBlockRules(const PackageHeader& header) {
    unit_ = WriteUnit(header);
    join_ = JoinsRecords(header);
    join_records_ = header.m_nWriteBlock / kRecordSlot;
  }

  struct Finding {
    std::size_t line;
    std::string text;
  };

  std::optional<Finding> Take(std::size_t line, std::uint8_t type, std::uint8_t length,
                              std::uint32_t full) {
    const bool data_line = type == kHexData;
    if (data_line && length > kMaxRecordData) {
      return Finding{line, Format(kRecordTooBig, static_cast<unsigned>(length))};
    }
    // Read-back groups: up to four lines, ended early by any non-data line.
    if (data_line) {
      if (group_open_ && full != group_next_) return Finding{line, std::string(kGroupGap)};
      group_open_ = true;
      group_next_ = full + length;
    }
    if (!data_line || ++group_lines_ == kVerifyGroup) {
      group_lines_ = 0;
      group_open_ = false;
    }
    // Write blocks: joined records are 16 bytes each and contiguous, and
    // every block is whole and starts on a block boundary.
    if (data_line && length == 0 && !join_) return std::nullopt;  // nothing to write
    if (data_line) {
      if (join_ && length != kRecordSlot) return Finding{line, std::string(kJoinedNot16)};
      if (block_records_ == 0) {
        block_base_ = full;
        block_line_ = line;
        if (unit_ == 0 || full % unit_ != 0) {
          return Finding{line, Format(kBlockStart, static_cast<unsigned>(full))};
        }
      } else if (full != block_base_ + block_count_) {
        return Finding{line, std::string(kBlockGap)};
      }
      block_count_ += length;
      ++block_records_;
      if (!join_ || block_records_ == join_records_) return CloseBlock();
    } else if (block_records_ != 0) {
      return Finding{block_line_, std::string(kBlockNotWhole)};
    }
    return std::nullopt;
  }

  // The end of the body: a block still open is not whole.
  std::optional<Finding> Finish() {
    if (block_records_ != 0) return Finding{block_line_, std::string(kBlockNotWhole)};
    return std::nullopt;
  }

 private:
  std::optional<Finding> CloseBlock() {
    if (block_count_ == 0 || block_count_ % unit_ != 0) {
      return Finding{block_line_, std::string(kBlockNotWhole)};
    }
    block_count_ = 0;
    block_records_ = 0;
    return std::nullopt;
  }

  std::size_t unit_ = 8;
  bool join_ = false;
  std::size_t join_records_ = 1;
  std::uint32_t block_base_ = 0;
  std::size_t block_count_ = 0;
  std::size_t block_records_ = 0;
  std::size_t block_line_ = 0;
  std::size_t group_lines_ = 0;
  bool group_open_ = false;
  std::uint32_t group_next_ = 0;
};

class Checker {
 public:
  Checker(PackageCheckResult& result, const FileLookup& files) : result_(result), files_(files) {}

  template <typename... Args>
  void Refuse(std::size_t line, std::string_view pattern, Args... args) {
    result_.problems.push_back({line, Format(pattern, args...), true});
  }
  template <typename... Args>
  void Warn(std::size_t line, std::string_view pattern, Args... args) {
    result_.problems.push_back({line, Format(pattern, args...), false});
  }

  std::vector<StoredLine> SplitLines(std::string_view stored) {
    std::vector<StoredLine> lines;
    std::size_t end = stored.find(kTextEndByte);
    if (end != std::string_view::npos) {
      std::size_t line =
          static_cast<std::size_t>(std::count(stored.begin(), stored.begin() + end, '\n')) + 1;
      if (end + 1 < stored.size()) Warn(line, kTextEnd, stored.size() - end - 1);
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
      if (!ended) Warn(lines.size() + 1, kNoLineEnd);
      line.text = std::string(raw.substr(0, raw.empty() ? 0 : raw.size() - 1));
      std::size_t before = line.text.size();
      DescrambleLine(line.text);
      if (line.text.size() < before) Refuse(lines.size() + 1, kZeroByte, line.text.size() + 1);
      lines.push_back(std::move(line));
      start = ended ? lf + 1 : stored.size();
    }
    return lines;
  }

  bool CheckLength(std::size_t number, const StoredLine& line, std::size_t buffer) {
    if (line.read_length <= buffer - 1) return true;
    Refuse(number, kTooLong, line.read_length, buffer, buffer - 1);
    return false;
  }

  void CheckHeader(const std::vector<StoredLine>& lines) {
    const PackageHeader& h = result_.header;
    for (std::size_t i = 0; i < kHeaderLines && i < lines.size(); ++i) {
      const HeaderLine& layout = kHeaderLayout[i];
      const std::string& text = lines[i].text;
      CheckLength(i + 1, lines[i], layout.buffer);
      if (layout.label == 0) {
        const StrictNumber scan = ScanStrict(text, layout);
        if (scan == StrictNumber::kNoMatch) {
          Refuse(i + 1, kNumberPattern, std::string(layout.literal).c_str(),
                 layout.number == Number::kHex ? "%X" : "%d");
        } else if (scan == StrictNumber::kTooLarge) {
          Refuse(i + 1, kNumberTooLarge);
        }
      } else if (text.size() < layout.label) {
        Refuse(i + 1, kLabelShort, layout.label);
      } else if (text.size() - layout.label > kMaxStringValue) {
        Refuse(i + 1, kValueLong, text.size() - layout.label);
      }
    }
    if (lines.size() < kHeaderLines) {
      Refuse(lines.size() + 1, kHeaderShort, lines.size());
      return;
    }
    if (h.m_nEndAddress < h.m_nOffset) Refuse(2, kRangeReversed, h.m_nEndAddress, h.m_nOffset);
    const PathRow* path = FindPath(h.m_nProtocol);
    if (!path) {
      Refuse(10, kUnknownProtocol, static_cast<unsigned>(h.m_nProtocol),
             KnownProtocolList().c_str());
    }
    const bool device_table = path && path->write_unit.from == BlockFrom::kDeviceEntry;
    if (device_table && !h.m_bBlockSizesSet) {
      Refuse(3, kUnknownDevice, static_cast<unsigned>(h.m_nDeviceId),
             static_cast<unsigned>(h.m_nProtocol));
    } else if (device_table && h.m_nWriteBlock == 0) {
      Refuse(3, kNoBlockSizes);
    }
  }

  // The range against the device; the row image ignores the range and is
  // checked record by record instead.
  void CheckRange() {
    const PackageHeader& h = result_.header;
    layout_ = DeviceLayoutFor(h.m_nProtocol, h.m_nDeviceId);
    if (!layout_ || h.m_nEndAddress < h.m_nOffset) return;
    if (h.m_nEndAddress >= layout_->flash_size) {
      Refuse(2, kRangeBeyondMemory, h.m_nEndAddress, layout_->flash_size);
    }
    if (PathFor(h.m_nProtocol).body != Body::kRowImage &&
        layout_->boot.Overlaps(h.m_nOffset, h.m_nEndAddress)) {
      Refuse(1, kRangeInBoot, h.m_nOffset, h.m_nEndAddress, layout_->boot.start,
             layout_->boot.end - 1);
    }
    // The bootloaders erase whole blocks: a range that is not made of them
    // would be erased beyond its ends.
    const std::uint32_t erase = EraseBlock(h);
    if (erase != 0 &&
        (h.m_nOffset % erase != 0 || (std::uint64_t{h.m_nEndAddress} + 1) % erase != 0)) {
      Refuse(h.m_nOffset % erase != 0 ? 1 : 2, kRangeNotErasable, h.m_nOffset, h.m_nEndAddress,
             erase);
    }
    // The HID erase starts at the bottom of program memory, just above the
    // bootloader: a range that starts higher would lose what lies between.
    if (PathFor(h.m_nProtocol).bootloader == Bootloader::kHid && h.m_nOffset > layout_->boot.end) {
      Refuse(1, kRangeAboveErase, h.m_nOffset, layout_->boot.end);
    }
  }

  void CheckNvmBody(const std::vector<StoredLine>& lines) {
    if (lines.size() <= kHeaderLines) {
      Refuse(kHeaderLines + 1, kNoCount);
      return;
    }
    const StoredLine& count_line = lines[kHeaderLines];
    CheckLength(kHeaderLines + 1, count_line, kNvmLineBuffer);
    std::int32_t count = 0;
    if (!ScanDecAfter(count_line.text, "N=", count)) {
      Refuse(kHeaderLines + 1, kNoCount);
      return;
    }
    std::size_t commands = lines.size() - kHeaderLines - 1;
    if (count < 0) {
      Refuse(kHeaderLines + 1, kCountBad);
    } else if (static_cast<std::size_t>(count) != commands) {
      Refuse(kHeaderLines + 1, kCountMismatch, count, commands);
    }
    for (std::size_t i = kHeaderLines + 1; i < lines.size(); ++i) {
      CheckLength(i + 1, lines[i], kNvmLineBuffer);
      if (lines[i].text.empty()) Refuse(i + 1, kEmptyCommand);
    }
  }

  // Packages of an image have no body; a header line standing again after
  // the header is a damaged package, whatever the reader takes from it.
  void CheckNoHeaderAfterHeader(const std::vector<StoredLine>& lines) {
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
      for (const HeaderLine& layout : kHeaderLayout) {
        if (layout.label == 0 && ScanStrict(lines[i].text, layout) != StrictNumber::kNoMatch) {
          Refuse(i + 1, kHeaderRepeated);
          break;
        }
      }
    }
  }

  void CheckImage() {
    const PackageHeader& h = result_.header;
    const std::string name = h.m_szProcessor.str();
    if (name.empty()) {
      Refuse(4, kNoImageName);
      return;
    }
    const FileFacts facts = files_ ? files_(name) : FileFacts{};
    const auto size = static_cast<unsigned long long>(facts.size);
    if (!facts.exists) {
      Refuse(4, kImageMissing, name.c_str());
    } else if (!facts.regular) {
      Refuse(4, kImageNotRegular, name.c_str());
    } else if (facts.size == 0) {
      Refuse(4, kImageEmpty, name.c_str());
    } else if (facts.size > kMaxUpdateFileBytes) {
      Refuse(4, kImageTooLarge, name.c_str(), size,
             static_cast<unsigned long long>(kMaxUpdateFileBytes));
    } else if (PathFor(h.m_nProtocol).body == Body::kDisplayImage &&
               facts.size < kDisplayMarkerBytes) {
      Refuse(4, kImageNoMarker, name.c_str(), size);
    }
  }

  void CheckRecordBody(const std::vector<StoredLine>& lines) {
    const PackageHeader& h = result_.header;
    const bool row_image = PathFor(h.m_nProtocol).body == Body::kRowImage;
    std::optional<WriteBlockRules> blocks;
    if (HasWriteBlocks(h.m_nProtocol)) blocks.emplace(h);
    bool block_finding = false;
    std::uint32_t upper = 0;       // the readers' 8-bit upper address
    std::uint32_t word_upper = 0;  // the row image's full upper address
    std::size_t end_line = 0;
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
      std::size_t number = i + 1;
      const std::string& text = lines[i].text;
      if (!CheckLength(number, lines[i], kHexLineBuffer)) continue;
      auto head = ScanRecordHead(text);
      if (!head) {
        Refuse(number, kNotRecord);
        continue;
      }
      if (end_line != 0) {
        Refuse(number, kAfterEnd);
        continue;
      }
      std::size_t expected = kRecordDataStart + 2u * head->count + 2;
      if (text.size() < expected) {
        Refuse(number, kShortRecord, static_cast<unsigned>(head->count));
        continue;
      }
      std::array<std::uint8_t, 256> data{};
      std::uint8_t checksum = 0;
      if (!DecodeRecordData(text, *head, data, checksum)) {
        Refuse(number, kBadDigit);
        continue;
      }
      if (text.size() > expected) Warn(number, kTrailing, text.size() - expected);
      auto bytes = std::span<const std::uint8_t>(data.data(), head->count);
      std::uint8_t sum = RecordChecksum(head->count, head->offset, head->type, bytes);
      if (sum != checksum) {
        Refuse(number, kChecksum, static_cast<unsigned>(checksum), static_cast<unsigned>(sum));
        continue;
      }
      switch (head->type) {
        case kHexData:
          if (row_image) {
            CheckRowData(number, *head, word_upper + head->offset);
          } else {
            CheckData(number, *head, upper * 65536u + head->offset);
          }
          break;
        case kHexExtendedLinear:
          if (head->count != 2) {
            Refuse(number, kUpperCount, static_cast<unsigned>(head->count));
            continue;
          } else {
            unsigned value = data[0] * 256u + data[1];
            if (value > 0xFF && !row_image) Refuse(number, kUpperTooHigh, value);
            upper = data[1];
            word_upper = value * 65536u;
          }
          break;
        case kHexEnd:
          end_line = number;
          break;
        default:
          Refuse(number, kUnknownType, static_cast<unsigned>(head->type));
          continue;
      }
      if (blocks && !block_finding) {
        if (auto f = blocks->Take(number, head->type, head->count, upper * 65536u + head->offset)) {
          Refuse(f->line, "%s", f->text.c_str());
          block_finding = true;
        }
      }
    }
    if (end_line == 0) Refuse(lines.size() + 1, kNoEndRecord);
    if (blocks && !block_finding) {
      if (auto f = blocks->Finish()) Refuse(f->line, "%s", f->text.c_str());
    }
  }

  // A data record of the program, verify and HID readers: inside the range.
  void CheckData(std::size_t number, const RecordHead& head, std::uint32_t full) {
    if (head.count == 0) return;
    const PackageHeader& h = result_.header;
    const std::uint32_t last = full + head.count - 1u;
    if (full < h.m_nOffset || last > h.m_nEndAddress) {
      Refuse(number, kOutOfRange, full, last, h.m_nOffset, h.m_nEndAddress);
    }
  }

  // A data record of the row image: inside its memory and clear of every
  // protected word it would write, not only its first.
  void CheckRowData(std::size_t number, const RecordHead& head, std::uint32_t full) {
    if (head.count == 0) return;
    const std::uint32_t last = full + head.count - 1u;
    if (layout_ && full >= layout_->flash_size) {
      // Configuration words of the part's hex file lie there; the row image
      // holds program memory only and never loads them.
      Warn(number, kBeyondRowImage, full, last);
      return;
    }
    if (layout_ && last >= layout_->flash_size) {
      Refuse(number, kBeyondMemory, full, last, layout_->flash_size);
    }
    const std::uint32_t first_word = full / 2;
    const std::uint32_t last_word = last / 2;
    if (first_word < kProtectedWordEnd && last_word >= kProtectedWordFirst) {
      Refuse(number, kProtected, first_word, last_word);
    }
  }

 private:
  PackageCheckResult& result_;
  const FileLookup& files_;
  std::optional<DeviceLayout> layout_;
};

}  // namespace

bool PackageCheckResult::accepted() const {
  return first_refusal() == nullptr;
}

const PackageProblem* PackageCheckResult::first_refusal() const {
  for (const PackageProblem& p : problems) {
    if (p.refuses) return &p;
  }
  return nullptr;
}

FileLookup LookBeside(std::filesystem::path dir) {
  return [dir = std::move(dir)](std::string_view name) {
    return LookAtFile(dir / std::filesystem::path(std::string(name)));
  };
}

PackageCheckResult CheckPackage(std::string_view stored, const FileLookup& files) {
  PackageCheckResult result;
  auto file = PackageFile::FromString(std::string(stored));
  ReadPackageHeader(*file, result.header);

  Checker checker(result, files);
  std::vector<StoredLine> lines = checker.SplitLines(stored);
  result.lines = lines.size();
  checker.CheckHeader(lines);
  if (lines.size() >= kHeaderLines) {
    checker.CheckRange();
    if (const PathRow* path = FindPath(result.header.m_nProtocol)) {
      switch (path->body) {
        case Body::kNvmCommands:
          checker.CheckNvmBody(lines);
          break;
        case Body::kRecords:
        case Body::kRowImage:
          checker.CheckRecordBody(lines);
          break;
        case Body::kDisplayImage:
        case Body::kEthernetImage:
          checker.CheckImage();
          checker.CheckNoHeaderAfterHeader(lines);
          break;
      }
    }
  }
  std::stable_sort(
      result.problems.begin(), result.problems.end(),
      [](const PackageProblem& a, const PackageProblem& b) { return a.line < b.line; });
  return result;
}

PackageFileCheck CheckPackageFile(const std::filesystem::path& path) {
  PackageFileCheck check;
  BoundedRead read = ReadBoundedFile(path);
  check.read = read.status;
  if (read.status != FileReadStatus::kOk) return check;
  check.stored = std::move(read.bytes);
  check.result = CheckPackage(check.stored, LookBeside(path.parent_path()));
  return check;
}

}  // namespace orvo
