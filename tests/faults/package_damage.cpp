#include "tests/faults/package_damage.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "package/package_builder.h"
#include "package/package_file.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

constexpr std::size_t kHeaderLines = 10;

// The first data record of the body (type 00), or none.
std::string* FirstDataRecord(std::vector<std::string>& lines) {
  for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() >= 11 && line[0] == ':' && line.compare(7, 2, "00") == 0) return &lines[i];
  }
  return nullptr;
}

template <typename Edit>
bool OnDataRecord(std::vector<std::string>& lines, Edit edit) {
  std::string* record = FirstDataRecord(lines);
  if (!record) return false;
  edit(*record);
  return true;
}

bool NoLastLineEnd(std::string& bytes) {
  if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return false;
  bytes.resize(bytes.size() - 2);
  return true;
}

// 0x1A at the start of the line that begins past the file's middle.
bool TextEndInTheMiddle(std::string& bytes) {
  const std::size_t at = bytes.find('\n', bytes.size() / 2);
  if (at == std::string::npos || at + 1 >= bytes.size()) return false;
  bytes.insert(at + 1, 1, '\x1A');
  return true;
}

// Damages found in packages in the field, of those the package check reports.
std::vector<PackageDamage> RecordDamages() {
  return {
      {"pkg: no line end at the end", {}, NoLastLineEnd},
      {"pkg: 0x1A in the middle", {}, TextEndInTheMiddle},
      {"pkg: line too long",
       [](std::vector<std::string>& l, const DamageContext&) {
         return OnDataRecord(l, [](std::string& r) { r.insert(r.size() - 2, 600, '0'); });
       },
       nullptr},
      {"pkg: zero byte in a record",
       [](std::vector<std::string>& l, const DamageContext&) {
         return OnDataRecord(l, [](std::string& r) { r[r.size() / 2] = '\0'; });
       },
       nullptr},
      {"pkg: header line mismatch",
       [](std::vector<std::string>& l, const DamageContext&) {
         if (l.size() < 2) return false;
         l[1] = "End Adress: " + l[1].substr(l[1].find(':') + 1);
         return true;
       },
       nullptr},
      {"pkg: unknown protocol",
       [](std::vector<std::string>& l, const DamageContext&) {
         if (l.size() < kHeaderLines) return false;
         l[kHeaderLines - 1] = "BootLoader Protocol: 4242";
         return true;
       },
       nullptr},
      {"pkg: not a record",
       [](std::vector<std::string>& l, const DamageContext&) {
         return OnDataRecord(l, [](std::string& r) { r[0] = ';'; });
       },
       nullptr},
      {"pkg: wrong checksum",
       [](std::vector<std::string>& l, const DamageContext&) {
         return OnDataRecord(l, [](std::string& r) { r.back() = r.back() == '0' ? '1' : '0'; });
       },
       nullptr},
      {"pkg: non-hex digit",
       [](std::vector<std::string>& l, const DamageContext&) {
         return OnDataRecord(l, [](std::string& r) { r[10] = 'G'; });
       },
       nullptr},
      {"pkg: short record",
       [](std::vector<std::string>& l, const DamageContext&) {
         return OnDataRecord(l, [](std::string& r) { r.erase(r.size() - 6, 4); });
       },
       nullptr},
      {"pkg: unknown record type",
       [](std::vector<std::string>& l, const DamageContext&) {
         return OnDataRecord(l, [](std::string& r) { r[8] = '3'; });
       },
       nullptr},
      {"pkg: data out of range",
       [](std::vector<std::string>& l, const DamageContext&) {
         if (!FirstDataRecord(l)) return false;
         // 16 bytes at 0x20000, beyond every unit's memory.
         l.insert(l.end() - 1, ":020000040002F8");
         l.insert(l.end() - 1, ":100000005555555555555555555555555555555590");
         return true;
       },
       nullptr},
      {"pkg: NVM count wrong",
       [](std::vector<std::string>& l, const DamageContext&) {
         if (l.size() <= kHeaderLines || l[kHeaderLines].rfind("N=", 0) != 0) return false;
         l[kHeaderLines] = "N=" + std::to_string(l.size() - kHeaderLines);
         return true;
       },
       nullptr},
  };
}

// The header's ten lines as the matrix names them.
constexpr const char* kHeaderNames[kHeaderLines] = {
    "Offset",     "End Address",    "DeviceID",  "Processor",      "RebootCmd",
    "ConnectCmd", "ErrorReplyText", "EnableCmd", "CommandEndCode", "Protocol",
};

// A typo in the line's literal text: two neighbouring letters of the label
// swapped (the first pair after the first letter that differs).
bool SwapLabelLetters(std::string& line) {
  const std::size_t colon = line.find(':');
  for (std::size_t i = 1; i + 1 < colon && colon != std::string::npos; ++i) {
    if (line[i] != line[i + 1]) {
      std::swap(line[i], line[i + 1]);
      return true;
    }
  }
  return false;
}

std::vector<PackageDamage> HeaderDamages() {
  std::vector<PackageDamage> damages;
  for (std::size_t n = 0; n < kHeaderLines; ++n) {
    const std::string name = std::string("pkg: ") + kHeaderNames[n];
    damages.push_back({name + " typo",
                       [n](std::vector<std::string>& l, const DamageContext&) {
                         return l.size() > n && SwapLabelLetters(l[n]);
                       },
                       nullptr, true});
    damages.push_back({name + " NUL at col 1",
                       [n](std::vector<std::string>& l, const DamageContext&) {
                         if (l.size() <= n || l[n].empty()) return false;
                         l[n][0] = '\0';
                         return true;
                       },
                       nullptr, true});
    damages.push_back({name + " missing",
                       [n](std::vector<std::string>& l, const DamageContext&) {
                         if (l.size() <= n) return false;
                         l.erase(l.begin() + static_cast<std::ptrdiff_t>(n));
                         return true;
                       },
                       nullptr, true});
    damages.push_back({name + " twice",
                       [n](std::vector<std::string>& l, const DamageContext&) {
                         if (l.size() <= n) return false;
                         l.insert(l.begin() + static_cast<std::ptrdiff_t>(n), l[n]);
                         return true;
                       },
                       nullptr, true});
  }
  return damages;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// Sets a header value (Offset is line 1, End Address line 2).
void SetHeaderValue(std::vector<std::string>& lines, std::size_t n, const std::string& value) {
  lines[n] = lines[n].substr(0, lines[n].find(':') + 1) + " " + value;
}

std::uint32_t HeaderValue(const std::vector<std::string>& lines, std::size_t n) {
  return static_cast<std::uint32_t>(
      std::stoul(lines[n].substr(lines[n].find(':') + 1), nullptr, 16));
}

// A range damage: only for paths whose header range and boot area are known.
template <typename Edit>
std::function<bool(std::vector<std::string>&, const DamageContext&)> OnRange(Edit edit) {
  return [edit](std::vector<std::string>& l, const DamageContext& c) {
    if (!c.header_range || !c.boot || l.size() < kHeaderLines || !FirstDataRecord(l)) return false;
    return edit(l, *c.boot);
  };
}

// A data record of 16 bytes at `address` (below 64 KiB), checksum included.
std::string DataRecord(std::uint32_t address, std::uint8_t fill) {
  std::uint32_t sum = 16 + (address >> 8) + (address & 0xFF);
  char text[8];
  std::string line = ":10";
  std::snprintf(text, sizeof text, "%04X", address & 0xFFFF);
  line += text;
  line += "00";
  for (int i = 0; i < 16; ++i) {
    const auto byte = static_cast<std::uint8_t>(fill + i);
    std::snprintf(text, sizeof text, "%02X", byte);
    line += text;
    sum += byte;
  }
  std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text;
}

std::vector<PackageDamage> RangeDamages() {
  return {
      {"pkg: End Address into boot",
       OnRange([](std::vector<std::string>& l, const AddressSpan& boot) {
         if (boot.first <= HeaderValue(l, 0)) return false;  // the area lies below the range
         SetHeaderValue(l, 1, Hex(boot.first + 0x3F));
         return true;
       })},
      {"pkg: End Address just below boot",
       OnRange([](std::vector<std::string>& l, const AddressSpan& boot) {
         if (boot.first <= HeaderValue(l, 0)) return false;
         SetHeaderValue(l, 1, Hex(boot.first - 1));
         return true;
       })},
      {"pkg: End Address FFFF", OnRange([](std::vector<std::string>& l, const AddressSpan&) {
         SetHeaderValue(l, 1, "FFFF");
         return true;
       })},
      {"pkg: End Address FFFFFFFF", OnRange([](std::vector<std::string>& l, const AddressSpan&) {
         SetHeaderValue(l, 1, "FFFFFFFF");
         return true;
       })},
      {"pkg: Offset inside boot", OnRange([](std::vector<std::string>& l, const AddressSpan& boot) {
         const std::uint32_t offset = boot.first + 0x40;
         if (offset > boot.last) return false;
         SetHeaderValue(l, 0, Hex(offset));
         if (HeaderValue(l, 1) < offset) SetHeaderValue(l, 1, Hex(boot.last));
         return true;
       })},
  };
}

std::vector<PackageDamage> BootRecordDamages() {
  return {
      // A digit of the record's ninth data byte changed, the checksum left as
      // it was (an AN1094 unit keeps its own jump in the first two
      // instructions, the first eight bytes).
      {"pkg: data digit changed",
       [](std::vector<std::string>& l, const DamageContext&) {
         std::string* record = FirstDataRecord(l);
         constexpr std::size_t kDigit = 9 + 2 * 8;
         if (!record || record->size() < kDigit + 4) return false;
         char& digit = (*record)[kDigit];
         digit = digit == '0' ? '1' : '0';
         return true;
       }},
      // 16 bytes that start 8 bytes before the bootloader's area and run into
      // it (or, for an area at address 0, start inside it and run out).
      {"pkg: record straddles boot",
       [](std::vector<std::string>& l, const DamageContext& c) {
         if (!c.boot || !FirstDataRecord(l)) return false;
         const std::uint32_t at = c.boot->first >= 8 ? c.boot->first - 8 : c.boot->last + 1 - 8;
         if (at > 0xFFF0) return false;
         l.insert(l.end() - 1, DataRecord(at, 0x40));
         return true;
       }},
  };
}

std::vector<PackageDamage> AllDamages() {
  std::vector<PackageDamage> all = RecordDamages();
  for (auto part : {HeaderDamages(), RangeDamages(), BootRecordDamages()}) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

std::vector<std::string> SplitLines(const std::string& plain) {
  std::vector<std::string> lines;
  std::istringstream in(plain);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

const std::vector<PackageDamage>& PackageDamages() {
  static const std::vector<PackageDamage> damages = AllDamages();
  return damages;
}

bool ApplyDamage(const PackageDamage& damage, const std::filesystem::path& dir,
                 const DamageContext& context) {
  const auto path = dir / kPackageFileName;
  std::string stored = ReadFileText(path);
  if (damage.plain) {
    auto lines = SplitLines(DescramblePackageText(stored));
    if (!damage.plain(lines, context)) return false;
    std::string plain;
    for (const auto& line : lines) plain += line + "\n";
    stored = ScramblePackageText(plain);
  }
  if (damage.stored && !damage.stored(stored)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << stored;
  return true;
}

}  // namespace orvo::test
