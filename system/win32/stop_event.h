#pragma once

#include <windows.h>

#include "base/stop_signal.h"

namespace orvo::win32 {

// A manual-reset event that a stop request signals, so an overlapped wait
// on a port can end on bytes and on "Cancel" alike.
class StopEvent {
 public:
  explicit StopEvent(StopSignal& stop);
  ~StopEvent();
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;

  HANDLE handle() const { return event_; }
  // True while a stop is requested. Otherwise clears a wake left over from
  // a request that has since been reset; the event is cleared before the
  // request is checked, so a request that follows is never lost.
  bool Stopped();

 private:
  StopSignal& stop_;
  HANDLE event_ = nullptr;
  int subscription_ = 0;
};

}  // namespace orvo::win32
