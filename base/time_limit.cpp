#include "base/time_limit.h"

#include <algorithm>

namespace orvo {
namespace {

// Longer limits are taken as this one, so the deadline cannot overflow.
constexpr Duration kLongestLimit = std::chrono::hours(24 * 365);

}  // namespace

TimeLimit::TimeLimit(Clock& clock, StopSignal& stop, Duration limit) {
  if (limit == Duration::max()) return;
  if (clock.IsVirtual()) {
    // The event may run after this object is gone (the clock lives longer):
    // it holds the state, and a cancelled limit raises nothing.
    static_cast<VirtualClock&>(clock).After(limit, [state = state_, &stop] {
      {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return;
        state->passed = true;
      }
      stop.RequestStop();
    });
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::min(limit, kLongestLimit);
  thread_ = std::thread([state = state_, &stop, deadline] {
    std::unique_lock lock(state->mutex);
    if (state->cv.wait_until(lock, deadline, [&state] { return state->cancelled; })) return;
    state->passed = true;
    lock.unlock();
    stop.RequestStop();
  });
}

TimeLimit::~TimeLimit() {
  {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
  }
  state_->cv.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TimeLimit::passed() const {
  std::lock_guard lock(state_->mutex);
  return state_->passed;
}

}  // namespace orvo
