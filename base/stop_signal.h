#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace orvo {

// A stop request raised from outside the engine loop ("Cancel", the end of
// the program). Every blocking wait of the platform watches it, so a step
// blocked on a silent device ends promptly and closes its device cleanly.
class StopSignal {
 public:
  void RequestStop();
  bool StopRequested() const;
  // Clears a request so a new session can run (tests reuse one signal).
  void Reset();

  // Blocks for up to `d`; returns true when a stop was requested.
  bool WaitFor(std::chrono::nanoseconds d);

  // Callbacks that RequestStop runs on the requesting thread, so backends can
  // wake a wait of their own (a poll on a file descriptor, a condition).
  int Subscribe(std::function<void()> wake);
  void Unsubscribe(int id);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
  int next_id_ = 1;
  std::map<int, std::function<void()>> wakers_;
};

}  // namespace orvo
