#include "system/win32/stop_event.h"

#include <stdexcept>

namespace orvo::win32 {

StopEvent::StopEvent(StopSignal& stop) : stop_(stop) {
  event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event_) throw std::runtime_error("CreateEvent failed");
  HANDLE event = event_;
  subscription_ = stop_.Subscribe([event] { SetEvent(event); });
  if (stop_.StopRequested()) SetEvent(event_);
}

StopEvent::~StopEvent() {
  stop_.Unsubscribe(subscription_);
  CloseHandle(event_);
}

bool StopEvent::Stopped() {
  ResetEvent(event_);
  if (!stop_.StopRequested()) return false;
  SetEvent(event_);
  return true;
}

}  // namespace orvo::win32
