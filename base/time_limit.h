#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/stop_signal.h"

namespace orvo {

// A limit on the time a run may take. When it passes, it raises the stop
// request that every blocking wait of the platform honours, so a step held
// inside one tick (a silent unit, a slow read) ends as promptly as it would
// on Ctrl-C. On the real clock a thread of its own keeps the time; on the
// virtual clock an event of the clock does.
class TimeLimit {
 public:
  // Counts `limit` from now; Duration::max() never passes.
  TimeLimit(Clock& clock, StopSignal& stop, Duration limit);
  ~TimeLimit();
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

  // Whether the limit passed and raised the stop request.
  bool passed() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool cancelled = false;
    bool passed = false;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;
};

}  // namespace orvo
