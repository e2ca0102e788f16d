#include "tests/faults/image_faults.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

#if !defined(_WIN32)
// Longest real time a reader of the FIFO waits for data.
constexpr auto kFifoCycle = 200ms;

class OpenFifo final : public FifoGuard {
 public:
  explicit OpenFifo(std::filesystem::path path)
      : path_(std::move(path)), fd_(Open()), cycler_([this] { Cycle(); }) {}
  ~OpenFifo() override {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    cycler_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFifo(const OpenFifo&) = delete;
  OpenFifo& operator=(const OpenFifo&) = delete;

 private:
  // A FIFO opened for reading and writing never blocks: it is the writer
  // that lets a reader's open return.
  int Open() const { return ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
  // Closing the only writer ends a read that waits; it is opened again at
  // once, so that a later open for reading returns too.
  void Cycle() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kFifoCycle, [this] { return done_; })) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = Open();
    }
  }

  std::filesystem::path path_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread cycler_;
};
#endif

}  // namespace

std::unique_ptr<FifoGuard> ApplyImageFault(ImageFault fault, const std::filesystem::path& image) {
  std::error_code ignored;
  switch (fault) {
    case ImageFault::kEmpty:
      std::ofstream(image, std::ios::binary | std::ios::trunc);
      return nullptr;
    case ImageFault::kMissing:
      std::filesystem::remove(image, ignored);
      return nullptr;
    case ImageFault::kDirectory:
      std::filesystem::remove(image, ignored);
      std::filesystem::create_directory(image, ignored);
      return nullptr;
    case ImageFault::kFifo:
      std::filesystem::remove(image, ignored);
#if defined(_WIN32)
      // No FIFO lives in a Windows file system: a directory stands in for
      // the special file there.
      std::filesystem::create_directory(image, ignored);
      return nullptr;
#else
      if (::mkfifo(image.c_str(), 0600) != 0) return nullptr;
      return std::make_unique<OpenFifo>(image);
#endif
  }
  return nullptr;
}

}  // namespace orvo::test
