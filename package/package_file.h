#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>

namespace orvo {

inline constexpr const char* kPackageFileName = "zufa.eec";

// The package stream, read as a text-mode C stream reads on the system the
// packages come from: CR LF reads as LF, and the byte 0x1A ends the file.
// Lines are taken with fgets semantics into bounded buffers.
class PackageFile {
 public:
  static std::unique_ptr<PackageFile> Open(const std::filesystem::path& path);
  static std::unique_ptr<PackageFile> FromString(std::string content);

  // Reads at most `capacity` - 1 characters, up to and including the first
  // LF. False at the end of the file when nothing was read.
  bool ReadLine(std::size_t capacity, std::string& line);
  // True when nothing more can be read (the end, or a 0x1A).
  bool AtEnd() { return Peek() == EOF; }

 private:
  explicit PackageFile(std::unique_ptr<std::istream> in) : in_(std::move(in)) {}
  int Get();
  int Peek();

  std::unique_ptr<std::istream> in_;
  bool ended_ = false;
};

// The line rule shared by every reader: read into a buffer of `capacity`
// bytes, drop the last two characters (line feed and the filler before it)
// and descramble what is left. The file's last line without its line feed
// loses only its filler. False at the end of the file.
bool ReadPackageLine(PackageFile& file, std::size_t capacity, std::string& text);

}  // namespace orvo
