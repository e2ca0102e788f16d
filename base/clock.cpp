#include "base/clock.h"

namespace orvo {

RealClock::RealClock(StopSignal& stop) : stop_(stop), epoch_(std::chrono::steady_clock::now()) {}

Duration RealClock::Now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - epoch_);
}

bool RealClock::Sleep(Duration d) {
  return !stop_.WaitFor(d);
}

bool VirtualClock::Sleep(Duration d) {
  AdvanceTo(now_ + d);
  return true;
}

void VirtualClock::AdvanceTo(Duration t) {
  while (!events_.empty() && events_.begin()->first.first <= t) {
    auto node = events_.extract(events_.begin());
    if (node.key().first > now_) now_ = node.key().first;
    node.mapped()();
  }
  if (t > now_) now_ = t;
}

void VirtualClock::At(Duration t, std::function<void()> fn) {
  events_.emplace(std::make_pair(t, sequence_++), std::move(fn));
}

}  // namespace orvo
