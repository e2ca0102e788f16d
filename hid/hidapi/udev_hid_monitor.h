#pragma once

#include <atomic>
#include <thread>

#include "hid/hid_backend.h"

struct udev;
struct udev_monitor;

namespace orvo::posix {

// Watches the kernel's hidraw devices through udev and reports each arrival
// and removal from its own thread.
class UdevHidMonitor {
 public:
  UdevHidMonitor() = default;
  ~UdevHidMonitor();
  UdevHidMonitor(const UdevHidMonitor&) = delete;
  UdevHidMonitor& operator=(const UdevHidMonitor&) = delete;

  // False when udev offers no monitor here.
  bool Start(HidBackend::ChangeHandler handler);
  // Ends the thread; no report is running when it returns.
  void Stop();

 private:
  void Loop();

  HidBackend::ChangeHandler handler_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace orvo::posix
