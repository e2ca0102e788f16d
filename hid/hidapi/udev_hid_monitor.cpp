#include "hid/hidapi/udev_hid_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orvo::posix {

namespace {
// The thread also looks at its stop flag this often, should a wake be lost.
constexpr int kWaitLimitMs = 1000;
}  // namespace

UdevHidMonitor::~UdevHidMonitor() {
  Stop();
}

bool UdevHidMonitor::Start(HidBackend::ChangeHandler handler) {
  handler_ = std::move(handler);
  udev_ = udev_new();
  if (!udev_) return false;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!monitor_ || wake_fd_ < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    Stop();
    return false;
  }
  stopping_ = false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void UdevHidMonitor::Stop() {
  stopping_ = true;
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (monitor_) udev_monitor_unref(monitor_);
  monitor_ = nullptr;
  if (udev_) udev_unref(udev_);
  udev_ = nullptr;
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
}

void UdevHidMonitor::Loop() {
  const int monitor_fd = udev_monitor_get_fd(monitor_);
  while (!stopping_) {
    pollfd fds[2] = {{monitor_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, kWaitLimitMs) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping_ || (fds[1].revents & POLLIN)) break;
    if (!(fds[0].revents & POLLIN)) continue;
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) continue;
    const char* action = udev_device_get_action(device);
    if (action && std::strcmp(action, "add") == 0) handler_(HidChange::kArrival);
    if (action && std::strcmp(action, "remove") == 0) handler_(HidChange::kRemoval);
    udev_device_unref(device);
  }
}

}  // namespace orvo::posix
