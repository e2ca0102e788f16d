#include "display/image_file.h"

#include <system_error>

namespace orvo {

std::unique_ptr<ImageFile> ImageFile::Open(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  // Unbuffered: every read asks the file itself, so a file that changes
  // under the reader shows it at once rather than a buffer later.
  std::ifstream in;
  in.rdbuf()->pubsetbuf(nullptr, 0);
  in.open(path, std::ios::binary);
  if (!in) return nullptr;
  return std::unique_ptr<ImageFile>(new ImageFile(path, std::move(in)));
}

bool ImageFile::Size(std::int64_t& size) {
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(path_, error);
  if (error) return false;
  size = static_cast<std::int64_t>(bytes);
  return true;
}

void ImageFile::Rewind() {
  in_.clear();
  in_.seekg(0, std::ios::beg);
}

std::size_t ImageFile::Read(std::span<std::uint8_t> buffer) {
  if (buffer.empty() || !in_) return 0;
  in_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  const std::streamsize got = in_.gcount();
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace orvo
