#pragma once

#include "base/stop_signal.h"

namespace orvo::posix {

// An eventfd that becomes readable when a stop is requested, so a poll() on
// a device can wait for bytes and for "Cancel" at the same time.
class StopWaker {
 public:
  explicit StopWaker(StopSignal& stop);
  ~StopWaker();
  StopWaker(const StopWaker&) = delete;
  StopWaker& operator=(const StopWaker&) = delete;

  int fd() const { return fd_; }
  // True while a stop is requested. A wake left over from a request that
  // has since been reset is drained.
  bool Stopped();

 private:
  StopSignal& stop_;
  int fd_ = -1;
  int subscription_ = 0;
};

}  // namespace orvo::posix
