#include "links/posix/stop_waker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace orvo::posix {

StopWaker::StopWaker(StopSignal& stop) : stop_(stop) {
  fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("eventfd failed");
  const int fd = fd_;
  subscription_ = stop_.Subscribe([fd] {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  });
}

StopWaker::~StopWaker() {
  stop_.Unsubscribe(subscription_);
  close(fd_);
}

bool StopWaker::Stopped() {
  // Drain the wake-up first: a stop raised after the check would otherwise
  // have its wake-up consumed and the next wait would run to its deadline.
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(fd_, &count, sizeof count);
  return stop_.StopRequested();
}

}  // namespace orvo::posix
