#include "app/engine_loop.h"

#include <algorithm>

namespace orvo {

EngineLoop::EngineLoop(Clock& clock, StopSignal& stop) : clock_(clock), stop_(stop) {
  stop_subscription_ = stop_.Subscribe([this] {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
  });
}

EngineLoop::~EngineLoop() {
  stop_.Unsubscribe(stop_subscription_);
}

std::uint32_t EngineLoop::SetTimer(std::uint32_t id, Duration period,
                                   std::function<void()> on_tick) {
  timers_[id] = Timer{period, clock_.Now() + period, std::move(on_tick), ++armings_};
  return id;
}

void EngineLoop::KillTimer(std::uint32_t id) {
  timers_.erase(id);
}

void EngineLoop::FireNow(std::uint32_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second.due = clock_.Now();
  it->second.arming = ++armings_;
}

bool EngineLoop::HasTimer(std::uint32_t id) const {
  return timers_.count(id) != 0;
}

void EngineLoop::Post(std::function<void()> event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  cv_.notify_all();
}

void EngineLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
}

bool EngineLoop::TakeEvent(std::function<void()>& event) {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return false;
  event = std::move(events_.front());
  events_.pop_front();
  return true;
}

bool EngineLoop::NextTimer(std::uint32_t& id, Duration& due) const {
  bool found = false;
  for (const auto& [timer_id, timer] : timers_) {
    if (!found || timer.due < due) {
      id = timer_id;
      due = timer.due;
      found = true;
    }
  }
  return found;
}

void EngineLoop::FireTimer(std::uint32_t id) {
  auto it = timers_.find(id);
  const Duration due = it->second.due;
  const std::uint64_t arming = it->second.arming;
  auto on_tick = it->second.on_tick;  // the handler may kill or re-arm its timer
  on_tick();
  // A handler that took no clock time and made its timer due again (on the
  // virtual clock) leaves `due` as it was: the arming count tells them apart.
  it = timers_.find(id);
  if (it != timers_.end() && it->second.arming == arming) {
    it->second.due = std::max(due + it->second.period, clock_.Now());
  }
}

void EngineLoop::WaitRealUntil(Duration t) {
  std::unique_lock lock(mutex_);
  Duration left = t - clock_.Now();
  if (left <= Duration::zero()) return;
  left = std::min<Duration>(left, std::chrono::hours(1));
  cv_.wait_for(lock, left, [this] { return quit_ || !events_.empty() || stop_.StopRequested(); });
}

bool EngineLoop::RunUntil(const std::function<bool()>& done, Duration limit) {
  const Duration start = clock_.Now();
  const Duration end = limit == Duration::max() ? Duration::max() : start + limit;
  {
    std::lock_guard lock(mutex_);
    quit_ = false;
  }
  while (true) {
    if (done()) return true;
    {
      std::lock_guard lock(mutex_);
      if (quit_) return false;
    }
    if (stop_.StopRequested()) return false;
    std::function<void()> event;
    if (TakeEvent(event)) {
      event();
      continue;
    }
    std::uint32_t id = 0;
    Duration due{};
    bool have_timer = NextTimer(id, due);
    Duration now = clock_.Now();
    if (have_timer && due <= now) {
      FireTimer(id);
      continue;
    }
    if (now >= end) return false;
    Duration wake = have_timer ? std::min(due, end) : end;
    if (clock_.IsVirtual()) {
      auto& vclock = static_cast<VirtualClock&>(clock_);
      if (vclock.HasPendingEvents()) wake = std::min(wake, vclock.NextEventTime());
      if (wake == Duration::max()) return false;  // nothing can ever happen
      vclock.AdvanceTo(wake);
    } else {
      WaitRealUntil(wake);
    }
  }
}

}  // namespace orvo
