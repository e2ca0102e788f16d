#include "package/package_builder.h"

#include "package/package_file.h"
#include "package/scramble.h"

namespace orvo {

namespace {
constexpr char kFiller = ' ';
}

std::string ScramblePackageText(std::string_view plain) {
  std::string stored;
  std::size_t start = 0;
  while (start < plain.size()) {
    std::size_t end = plain.find('\n', start);
    if (end == std::string_view::npos) end = plain.size();
    std::string line(plain.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ScrambleLine(line);
    stored += line;
    stored += kFiller;
    stored += "\r\n";
    start = end + 1;
  }
  return stored;
}

std::string DescramblePackageText(std::string_view stored) {
  auto file = PackageFile::FromString(std::string(stored));
  std::string plain;
  std::string line;
  // A stored line can be any length; read it whole before the line rule.
  while (file->ReadLine(stored.size() + 2, line)) {
    line.resize(line.size() >= 2 ? line.size() - 2 : 0);
    DescrambleLine(line);
    plain += line;
    plain += '\n';
  }
  return plain;
}

}  // namespace orvo
