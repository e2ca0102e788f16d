#include "tests/faults/package_damage.h"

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

const std::vector<PackageDamage> kDamages = {
    {"pkg: no line end at the end", nullptr, NoLastLineEnd},
    {"pkg: 0x1A in the middle", nullptr, TextEndInTheMiddle},
    {"pkg: line too long",
     [](std::vector<std::string>& l) {
       return OnDataRecord(l, [](std::string& r) { r.insert(r.size() - 2, 600, '0'); });
     },
     nullptr},
    {"pkg: zero byte in a record",
     [](std::vector<std::string>& l) {
       return OnDataRecord(l, [](std::string& r) { r[r.size() / 2] = '\0'; });
     },
     nullptr},
    {"pkg: header line mismatch",
     [](std::vector<std::string>& l) {
       if (l.size() < 2) return false;
       l[1] = "End Adress: " + l[1].substr(l[1].find(':') + 1);
       return true;
     },
     nullptr},
    {"pkg: unknown protocol",
     [](std::vector<std::string>& l) {
       if (l.size() < kHeaderLines) return false;
       l[kHeaderLines - 1] = "BootLoader Protocol: 4242";
       return true;
     },
     nullptr},
    {"pkg: not a record",
     [](std::vector<std::string>& l) {
       return OnDataRecord(l, [](std::string& r) { r[0] = ';'; });
     },
     nullptr},
    {"pkg: wrong checksum",
     [](std::vector<std::string>& l) {
       return OnDataRecord(l, [](std::string& r) { r.back() = r.back() == '0' ? '1' : '0'; });
     },
     nullptr},
    {"pkg: non-hex digit",
     [](std::vector<std::string>& l) {
       return OnDataRecord(l, [](std::string& r) { r[10] = 'G'; });
     },
     nullptr},
    {"pkg: short record",
     [](std::vector<std::string>& l) {
       return OnDataRecord(l, [](std::string& r) { r.erase(r.size() - 6, 4); });
     },
     nullptr},
    {"pkg: unknown record type",
     [](std::vector<std::string>& l) {
       return OnDataRecord(l, [](std::string& r) { r[8] = '3'; });
     },
     nullptr},
    {"pkg: data out of range",
     [](std::vector<std::string>& l) {
       if (!FirstDataRecord(l)) return false;
       // 16 bytes at 0x20000, beyond every unit's memory.
       l.insert(l.end() - 1, ":020000040002F8");
       l.insert(l.end() - 1, ":100000005555555555555555555555555555555590");
       return true;
     },
     nullptr},
    {"pkg: NVM count wrong",
     [](std::vector<std::string>& l) {
       if (l.size() <= kHeaderLines || l[kHeaderLines].rfind("N=", 0) != 0) return false;
       l[kHeaderLines] = "N=" + std::to_string(l.size() - kHeaderLines);
       return true;
     },
     nullptr},
};

std::vector<std::string> SplitLines(const std::string& plain) {
  std::vector<std::string> lines;
  std::istringstream in(plain);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

const std::vector<PackageDamage>& PackageDamages() {
  return kDamages;
}

bool ApplyDamage(const PackageDamage& damage, const std::filesystem::path& dir) {
  const auto path = dir / kPackageFileName;
  std::string stored = ReadFileText(path);
  if (damage.plain) {
    auto lines = SplitLines(DescramblePackageText(stored));
    if (!damage.plain(lines)) return false;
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
