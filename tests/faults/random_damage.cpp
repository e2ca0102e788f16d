#include "tests/faults/random_damage.h"

#include <algorithm>
#include <fstream>

#include "package/package_builder.h"
#include "tests/faults/plain_package.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {

std::uint64_t DamageRng::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::size_t DamageRng::Below(std::size_t n) {
  return n == 0 ? 0 : static_cast<std::size_t>(Next() % n);
}

const std::vector<DamageKindInfo>& DamageKinds() {
  static const std::vector<DamageKindInfo> kinds = {
      {DamageKind::kFlipBit, "flip bit"},
      {DamageKind::kChangeByte, "change byte"},
      {DamageKind::kDeleteLine, "delete line"},
      {DamageKind::kDuplicateLine, "duplicate line"},
      {DamageKind::kSwapLines, "swap lines"},
      {DamageKind::kTruncateLine, "truncate line"},
      {DamageKind::kCutFile, "cut file"},
      {DamageKind::kInsertControl, "insert CR/LF/NUL/1A"},
      {DamageKind::kRecordEdit, "record edit+sum"},
      {DamageKind::kRecordDigit, "record digit+sum"},
      {DamageKind::kHeaderValue, "header value"},
      {DamageKind::kImageTruncate, "image truncate", true},
      {DamageKind::kImageAppend, "image append", true},
      {DamageKind::kImageFlip, "image flip", true},
  };
  return kinds;
}

std::string_view DamageName(DamageKind kind) {
  for (const auto& info : DamageKinds()) {
    if (info.kind == kind) return info.name;
  }
  return "?";
}

namespace {

constexpr std::size_t kHeaderLines = 10;

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool OnStoredBytes(DamageKind kind) {
  return kind == DamageKind::kFlipBit || kind == DamageKind::kChangeByte ||
         kind == DamageKind::kCutFile || kind == DamageKind::kInsertControl;
}

bool IsImage(DamageKind kind) {
  return kind == DamageKind::kImageTruncate || kind == DamageKind::kImageAppend ||
         kind == DamageKind::kImageFlip;
}

// Indices of the body's record lines.
std::vector<std::size_t> RecordLines(const std::vector<std::string>& lines) {
  std::vector<std::size_t> found;
  for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
    if (ParseRecord(lines[i])) found.push_back(i);
  }
  return found;
}

bool EditRecord(DamageRng& rng, std::vector<std::string>& lines) {
  const auto records = RecordLines(lines);
  if (records.empty()) return false;
  std::string& line = lines[records[rng.Below(records.size())]];
  PlainRecord r = *ParseRecord(line);
  switch (rng.Below(4)) {
    case 0: {  // the count, the data following it
      static constexpr int kSteps[] = {-1, 1, -8, 8};
      std::size_t count =
          rng.Chance(50)
              ? rng.Below(45)
              : static_cast<std::size_t>(std::clamp(r.count + kSteps[rng.Below(4)], 0, 255));
      while (r.data.size() < count) r.data.push_back(static_cast<std::uint8_t>(rng.Next()));
      r.data.resize(count);
      r.count = static_cast<std::uint8_t>(count);
      break;
    }
    case 1: {  // the address: one digit, or a step of one, a slot or a block
      static constexpr int kSteps[] = {-1, 1, -16, 16, -64, 64, 0x100, -0x100};
      if (rng.Chance(50)) {
        const unsigned shift = 4u * static_cast<unsigned>(rng.Below(4));
        r.offset = static_cast<std::uint16_t>((r.offset & ~(0xFu << shift)) |
                                              (static_cast<unsigned>(rng.Below(16)) << shift));
      } else {
        r.offset = static_cast<std::uint16_t>(r.offset + kSteps[rng.Below(8)]);
      }
      break;
    }
    case 2:  // the type
      r.type = static_cast<std::uint8_t>(rng.Below(6));
      if (r.type == 4 && r.data.size() != 2)
        r.data = {0x00, static_cast<std::uint8_t>(rng.Below(3))};
      r.count = static_cast<std::uint8_t>(r.data.size());
      break;
    default:  // one data byte
      if (r.data.empty()) return false;
      r.data[rng.Below(r.data.size())] = static_cast<std::uint8_t>(rng.Next());
      break;
  }
  line = RecordText(r.count, r.offset, r.type, r.data);
  return true;
}

// One digit anywhere before the checksum, then the checksum recomputed where
// the (maybe changed) count puts it.
bool EditRecordDigit(DamageRng& rng, std::vector<std::string>& lines) {
  const auto records = RecordLines(lines);
  if (records.empty()) return false;
  std::string& line = lines[records[rng.Below(records.size())]];
  const std::size_t digits = line.size() - 3;  // ':' and the checksum
  line[1 + rng.Below(digits)] = "0123456789ABCDEF"[rng.Below(16)];
  const auto head = ParseRecord(line.substr(0, 9) + std::string(2 * 255 + 2, '0'));
  if (!head) return true;  // the digit broke the head: left as it is
  const std::size_t at = 9 + 2 * std::size_t{head->count};
  if (at + 2 > line.size()) return true;  // the line is now short
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < head->count; ++i) {
    const auto byte = ParseRecord(":01000000" + line.substr(9 + 2 * i, 2) + "00");
    if (!byte) return true;
    data.push_back(byte->data[0]);
  }
  const std::string fixed = RecordText(head->count, head->offset, head->type, data);
  line.replace(0, fixed.size(), fixed);
  return true;
}

// A neighbouring or extreme value for a header number (or the NVM count).
// Given the unit's bootloader area: half the time the range (Offset or End
// Address), with values at the edges of the area and one erase row inside it
// among the choices. (Without an area the draws are the generator's first
// ones, which the regression seeds were found with.)
bool EditHeaderValue(DamageRng& rng, std::vector<std::string>& lines,
                     const DamageContext& context) {
  struct Line {
    std::size_t index;
    const char* literal;
    int base;
  };
  std::vector<Line> candidates = {{0, "Offset:", 16},
                                  {1, "End Address:", 16},
                                  {2, "DeviceID:", 10},
                                  {8, "CommandEndCode:", 16},
                                  {9, "BootLoader Protocol:", 10}};
  if (lines.size() > kHeaderLines && lines[kHeaderLines].starts_with("N=")) {
    candidates.push_back({kHeaderLines, "N=", 10});
  }
  const bool aim = context.boot && rng.Chance(50);
  const Line pick = candidates[aim ? rng.Below(2) : rng.Below(candidates.size())];
  if (pick.index >= lines.size()) return false;
  const auto value = HeaderNumber(lines[pick.index], pick.literal, pick.base);
  if (!value) return false;
  const auto v = static_cast<std::int64_t>(*value);
  std::vector<std::int64_t> choices = {v - 1, v + 1, 0, 0xFFFF, 0x10000, 0xFFFFFFFF, 0x100000000};
  if (pick.base == 16) {
    for (const std::int64_t step : {0x40, 0x100, 0x400}) {
      choices.push_back(v - step);
      choices.push_back(v + step);
    }
    choices.push_back(v * 2);
    choices.push_back(v / 2);
    if (context.boot && pick.index < 2) {
      const std::int64_t first = context.boot->first;
      const std::int64_t end = std::int64_t{context.boot->last} + 1;
      choices.insert(choices.end(), {first - 1, first, first + 0x40, end - 0x40, end - 1, end});
    }
  } else if (pick.index == 2) {
    choices.insert(choices.end(), {674, 529, 251, 48, 161, 88, 633});
  } else if (pick.index == 9) {
    choices.insert(choices.end(), {100, 150, 180, 485, 851, 1094, 1310, 8512, 8750});
  }
  std::int64_t chosen = choices[rng.Below(choices.size())];
  std::string text;
  if (chosen < 0) {
    text = std::to_string(chosen);
  } else if (pick.base == 16) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(chosen));
    text = buffer;
  } else {
    text = std::to_string(chosen);
  }
  lines[pick.index] = std::string(pick.literal) + (pick.index == kHeaderLines ? "" : " ") + text;
  return true;
}

bool EditLines(DamageRng& rng, DamageKind kind, std::vector<std::string>& lines,
               const DamageContext& context) {
  if (lines.empty()) return false;
  const std::size_t n = rng.Below(lines.size());
  const auto at = lines.begin() + static_cast<std::ptrdiff_t>(n);
  switch (kind) {
    case DamageKind::kDeleteLine:
      lines.erase(at);
      return true;
    case DamageKind::kDuplicateLine:
      lines.insert(at, lines[n]);
      return true;
    case DamageKind::kSwapLines: {
      if (lines.size() < 2) return false;
      // Mostly neighbours: records out of order by one.
      const std::size_t m = rng.Chance(60) ? (n + 1) % lines.size() : rng.Below(lines.size());
      if (m == n) return false;
      std::swap(lines[n], lines[m]);
      return true;
    }
    case DamageKind::kTruncateLine:
      if (lines[n].empty()) return false;
      lines[n].resize(rng.Below(lines[n].size()));
      return true;
    case DamageKind::kRecordEdit:
      return EditRecord(rng, lines);
    case DamageKind::kRecordDigit:
      return EditRecordDigit(rng, lines);
    case DamageKind::kHeaderValue:
      return EditHeaderValue(rng, lines, context);
    default:
      return false;
  }
}

bool EditStored(DamageRng& rng, DamageKind kind, std::string& bytes) {
  if (bytes.empty()) return false;
  const std::size_t at = rng.Below(bytes.size());
  switch (kind) {
    case DamageKind::kFlipBit:
      bytes[at] = static_cast<char>(bytes[at] ^ (1u << rng.Below(8)));
      return true;
    case DamageKind::kChangeByte:
      bytes[at] = static_cast<char>(rng.Next());
      return true;
    case DamageKind::kCutFile:
      bytes.resize(at);
      return true;
    case DamageKind::kInsertControl: {
      static constexpr char kControls[] = {'\r', '\n', '\0', '\x1A'};
      bytes.insert(at, 1, kControls[rng.Below(4)]);
      return true;
    }
    default:
      return false;
  }
}

bool EditImage(DamageRng& rng, DamageKind kind, std::string& bytes) {
  switch (kind) {
    case DamageKind::kImageTruncate:
      if (bytes.empty()) return false;
      bytes.resize(rng.Below(bytes.size()));
      return true;
    case DamageKind::kImageAppend: {
      const std::size_t extra = 1 + rng.Below(300);
      for (std::size_t i = 0; i < extra; ++i) bytes += static_cast<char>(rng.Next());
      return true;
    }
    case DamageKind::kImageFlip: {
      if (bytes.empty()) return false;
      const std::size_t flips = 1 + rng.Below(4);
      for (std::size_t i = 0; i < flips; ++i) {
        bytes[rng.Below(bytes.size())] ^= static_cast<char>(1 + rng.Below(255));
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::vector<DamageKind> ApplyRandomDamage(DamageRng& rng, const std::filesystem::path& package,
                                          const std::optional<std::filesystem::path>& image,
                                          const DamageContext& context) {
  std::vector<DamageKind> pool;
  for (const auto& info : DamageKinds()) {
    if (!info.image || image) pool.push_back(info.kind);
  }
  const std::string original = ReadFileText(package);
  std::vector<std::string> lines = PlainLines(original);
  std::string image_bytes = image ? ReadFileText(*image) : std::string();

  // The kinds first; edits on the plain lines go before those on the stored
  // bytes, so a scrambled line never has to be read back after a byte edit.
  std::vector<DamageKind> kinds;
  const std::size_t edits = 1 + rng.Below(3);
  for (std::size_t i = 0; i < edits; ++i) kinds.push_back(pool[rng.Below(pool.size())]);
  std::stable_partition(kinds.begin(), kinds.end(),
                        [](DamageKind k) { return !OnStoredBytes(k) && !IsImage(k); });
  std::vector<DamageKind> applied;
  bool lines_changed = false;
  std::string stored = original;
  for (const DamageKind kind : kinds) {
    if (IsImage(kind)) {
      if (EditImage(rng, kind, image_bytes)) applied.push_back(kind);
    } else if (OnStoredBytes(kind)) {
      if (lines_changed) {
        std::string plain;
        for (const auto& line : lines) plain += line + "\n";
        stored = ScramblePackageText(plain);
        lines_changed = false;
      }
      if (EditStored(rng, kind, stored)) applied.push_back(kind);
    } else if (EditLines(rng, kind, lines, context)) {
      applied.push_back(kind);
      lines_changed = true;
    }
  }
  if (lines_changed) {
    std::string plain;
    for (const auto& line : lines) plain += line + "\n";
    stored = ScramblePackageText(plain);
  }
  WriteBytes(package, stored);
  if (image) WriteBytes(*image, image_bytes);
  return applied;
}

}  // namespace orvo::test
