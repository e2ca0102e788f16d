#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "base/stop_signal.h"

namespace orvo {

using Duration = std::chrono::nanoseconds;
using namespace std::chrono_literals;

// Time as the engine sees it. The real clock follows steady_clock; the virtual
// clock moves only when the engine sleeps or waits, so a whole update against
// simulated devices runs in milliseconds and always the same way.
class Clock {
 public:
  virtual ~Clock() = default;
  // Time since the clock's own epoch; never goes back.
  virtual Duration Now() const = 0;
  // Pauses for `d` unless a stop is requested; false when stopped.
  virtual bool Sleep(Duration d) = 0;
  virtual bool IsVirtual() const = 0;

  // The process clock in milliseconds that timed loops compare against.
  std::uint32_t NowMs() const {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Now()).count());
  }
};

class RealClock final : public Clock {
 public:
  explicit RealClock(StopSignal& stop);
  Duration Now() const override;
  bool Sleep(Duration d) override;
  bool IsVirtual() const override { return false; }

 private:
  StopSignal& stop_;
  std::chrono::steady_clock::time_point epoch_;
};

// Simulated devices schedule their own events (a unit plugged in at 3 s, a
// reply byte due at 40.5 ms) with At(); they run, in time order, whenever the
// clock is advanced past them.
class VirtualClock final : public Clock {
 public:
  Duration Now() const override { return now_; }
  bool Sleep(Duration d) override;
  bool IsVirtual() const override { return true; }

  // Moves time forward to `t` (never back), running due events on the way.
  void AdvanceTo(Duration t);
  void At(Duration t, std::function<void()> fn);
  void After(Duration d, std::function<void()> fn) { At(now_ + d, std::move(fn)); }
  bool HasPendingEvents() const { return !events_.empty(); }
  Duration NextEventTime() const { return events_.begin()->first.first; }

 private:
  Duration now_{0};
  std::uint64_t sequence_ = 0;
  std::map<std::pair<Duration, std::uint64_t>, std::function<void()>> events_;
};

}  // namespace orvo
