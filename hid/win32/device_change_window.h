#pragma once

#include <windows.h>

#include <functional>
#include <thread>

#include "hid/hid_backend.h"

namespace orvo::win32 {

// A message-only window on a thread of its own, registered for the arrival
// and removal of HID interfaces; each WM_DEVICECHANGE of those two kinds is
// reported to the handler on that thread.
class DeviceChangeWindow {
 public:
  using Handler = std::function<void(HidChange)>;
  explicit DeviceChangeWindow(Handler handler);
  ~DeviceChangeWindow();
  DeviceChangeWindow(const DeviceChangeWindow&) = delete;
  DeviceChangeWindow& operator=(const DeviceChangeWindow&) = delete;

  // Whether the window exists and the system accepted its registration.
  bool registered() const { return registered_; }
  // The window, for tests that deliver a message to it.
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Run(HANDLE ready);

  Handler handler_;
  HWND window_ = nullptr;
  HDEVNOTIFY notification_ = nullptr;
  bool registered_ = false;
  std::thread thread_;
};

}  // namespace orvo::win32
