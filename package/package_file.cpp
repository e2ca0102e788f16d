#include "package/package_file.h"

#include <fstream>
#include <sstream>

#include "package/scramble.h"

namespace orvo {

namespace {
constexpr int kFileEndByte = 0x1A;
}

std::unique_ptr<PackageFile> PackageFile::Open(const std::filesystem::path& path) {
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!in->is_open()) return nullptr;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return nullptr;
  return std::unique_ptr<PackageFile>(new PackageFile(std::move(in)));
}

std::unique_ptr<PackageFile> PackageFile::FromString(std::string content) {
  return std::unique_ptr<PackageFile>(
      new PackageFile(std::make_unique<std::istringstream>(std::move(content))));
}

int PackageFile::Peek() {
  if (ended_) return EOF;
  int c = in_->peek();
  if (c == std::char_traits<char>::eof() || c == kFileEndByte) {
    ended_ = true;
    return EOF;
  }
  return c;
}

int PackageFile::Get() {
  int c = Peek();
  if (c == EOF) return EOF;
  in_->get();
  if (c == '\r' && Peek() == '\n') {
    in_->get();
    return '\n';
  }
  return c;
}

bool PackageFile::ReadLine(std::size_t capacity, std::string& line) {
  line.clear();
  if (capacity < 2) return false;
  while (line.size() < capacity - 1) {
    int c = Get();
    if (c == EOF) break;
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line.empty();
}

bool ReadPackageLine(PackageFile& file, std::size_t capacity, std::string& text) {
  if (!file.ReadLine(capacity, text)) return false;
  // Dropping two characters of a last line that has no line feed would cut
  // its last character (an NVM command sent short, reported as applied).
  const std::size_t tail = !text.empty() && text.back() != '\n' && file.AtEnd() ? 1 : 2;
  text.resize(text.size() >= tail ? text.size() - tail : 0);
  DescrambleLine(text);
  return true;
}

}  // namespace orvo
