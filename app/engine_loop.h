#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "base/clock.h"
#include "base/stop_signal.h"

namespace orvo {

// The one logical thread of the session. Timer ticks, button clicks, dialog
// events, device changes and socket notifications are delivered one at a time
// and never nested: a handler runs to completion before the next one starts.
class EngineLoop {
 public:
  EngineLoop(Clock& clock, StopSignal& stop);
  ~EngineLoop();
  EngineLoop(const EngineLoop&) = delete;
  EngineLoop& operator=(const EngineLoop&) = delete;

  // Starts or re-arms timer `id` (a second call with the same id replaces the
  // first, as SetTimer does). Missed periods are not queued: after a long
  // handler the timer fires once and then keeps its period.
  std::uint32_t SetTimer(std::uint32_t id, Duration period, std::function<void()> on_tick);
  void KillTimer(std::uint32_t id);
  // Makes timer `id` due now; its period goes on from then.
  void FireNow(std::uint32_t id);
  bool HasTimer(std::uint32_t id) const;

  // Queues an event; safe from any thread.
  void Post(std::function<void()> event);

  // Delivers events and ticks until Quit(), a stop request, `done` returning
  // true, or `limit` of clock time passing. On the virtual clock an idle loop
  // jumps straight to its next due timer or scheduled device event; when
  // nothing at all is left to happen it returns. True when `done` held.
  bool RunUntil(const std::function<bool()>& done, Duration limit);
  void Run() {
    RunUntil([] { return false; }, Duration::max());
  }
  void Quit();

  Clock& clock() { return clock_; }

 private:
  struct Timer {
    Duration period;
    Duration due;
    std::function<void()> on_tick;
    // Bumped by every SetTimer and FireNow: tells a handler that re-armed its
    // timer from one that did not, even when the clock stood still.
    std::uint64_t arming = 0;
  };

  bool TakeEvent(std::function<void()>& event);
  bool NextTimer(std::uint32_t& id, Duration& due) const;
  void FireTimer(std::uint32_t id);
  void WaitRealUntil(Duration t);

  Clock& clock_;
  StopSignal& stop_;
  int stop_subscription_;
  std::map<std::uint32_t, Timer> timers_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> events_;
  bool quit_ = false;
  std::uint64_t armings_ = 0;
};

}  // namespace orvo
