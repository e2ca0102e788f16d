#pragma once

#include <filesystem>
#include <memory>

namespace orvo::test {

// What can be wrong with the image file that a display or Ethernet package names.
enum class ImageFault { kEmpty, kMissing, kDirectory, kFifo };

// Keeps a FIFO from holding a reader for good: a writer end stays open (so an
// open for reading returns) and is closed after a bounded real time (so a
// read that waits for data sees the end of the file).
class FifoGuard {
 public:
  virtual ~FifoGuard() = default;
};

// Puts `fault` in place of the image file `image`. For a FIFO the returned
// guard must live as long as the run.
std::unique_ptr<FifoGuard> ApplyImageFault(ImageFault fault, const std::filesystem::path& image);

}  // namespace orvo::test
