#include "base/stop_signal.h"

#include <vector>

namespace orvo {

void StopSignal::RequestStop() {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (auto& [id, fn] : wakers_) wakers.push_back(fn);
  }
  cv_.notify_all();
  for (auto& fn : wakers) fn();
}

bool StopSignal::StopRequested() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void StopSignal::Reset() {
  std::lock_guard lock(mutex_);
  stopped_ = false;
}

bool StopSignal::WaitFor(std::chrono::nanoseconds d) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, d, [this] { return stopped_; });
}

int StopSignal::Subscribe(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  int id = next_id_++;
  wakers_.emplace(id, std::move(wake));
  return id;
}

void StopSignal::Unsubscribe(int id) {
  std::lock_guard lock(mutex_);
  wakers_.erase(id);
}

}  // namespace orvo
