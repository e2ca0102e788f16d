#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvo {

// Largest package or image file the updater reads.
inline constexpr std::uintmax_t kMaxUpdateFileBytes = std::uintmax_t{16} * 1024 * 1024;

enum class FileReadStatus { kOk, kMissing, kNotRegular, kTooLarge, kReadError };

// What the file system says of a path, following a final symlink.
struct FileFacts {
  bool exists = false;
  bool regular = false;
  std::uintmax_t size = 0;  // regular files only
};

FileFacts LookAtFile(const std::filesystem::path& path);

struct BoundedRead {
  FileReadStatus status = FileReadStatus::kMissing;
  std::string bytes;  // the whole file when status is kOk
};

// Reads a regular file of at most `limit` bytes in chunks. A FIFO, device or
// directory (also behind a symlink) is refused before it is opened, so the
// read never waits for a writer; a file that grows past the bound while it is
// read is refused once the bound is passed, never read to its end.
BoundedRead ReadBoundedFile(const std::filesystem::path& path,
                            std::uintmax_t limit = kMaxUpdateFileBytes);

}  // namespace orvo
