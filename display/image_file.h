#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>

namespace orvo {

// A binary image file opened for reading (the display image). Every read is
// bounded by the caller's buffer and reports how many bytes it gave.
class ImageFile {
 public:
  static std::unique_ptr<ImageFile> Open(const std::filesystem::path& path);

  // The file's size in bytes; false when the file system cannot tell.
  bool Size(std::int64_t& size);
  // Back to the first byte.
  void Rewind();
  // Reads up to buffer.size() bytes; returns the number read (0 at the end
  // or on a failure).
  std::size_t Read(std::span<std::uint8_t> buffer);

 private:
  ImageFile(std::filesystem::path path, std::ifstream in)
      : path_(std::move(path)), in_(std::move(in)) {}

  std::filesystem::path path_;
  std::ifstream in_;
};

}  // namespace orvo
