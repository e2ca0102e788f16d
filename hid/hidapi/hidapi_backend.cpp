#include "hid/hidapi/hidapi_backend.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "hid/hidapi/udev_hid_monitor.h"

namespace orvo::posix {

namespace {

// A read waits in slices of this length so that a stop request ends it soon;
// hidapi offers no descriptor to wait on together with the stop.
constexpr auto kReadSlice = std::chrono::milliseconds(100);
constexpr std::size_t kPayload = kHidReportSize - 1;

// hidapi keeps process-wide state (its initialisation and its last error):
// every backend of the process shares one initialisation, ended with the
// last backend, and the calls that touch the shared state take turns.
std::mutex g_library_mutex;
int g_library_users = 0;

bool AcquireLibrary() {
  std::lock_guard lock(g_library_mutex);
  if (g_library_users == 0 && hid_init() != 0) return false;
  ++g_library_users;
  return true;
}

void ReleaseLibrary() {
  std::lock_guard lock(g_library_mutex);
  if (--g_library_users == 0) hid_exit();
}

class HidapiConnection final : public HidConnection {
 public:
  HidapiConnection(hid_device* device, StopSignal& stop) : device_(device), stop_(stop) {}
  ~HidapiConnection() override { hid_close(device_); }
  HidapiConnection(const HidapiConnection&) = delete;
  HidapiConnection& operator=(const HidapiConnection&) = delete;

  bool Write(const HidReport& report) override {
    return hid_write(device_, report.data(), report.size()) >= 0;
  }

  bool Read(HidReport& report, Duration timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!stop_.StopRequested()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const auto slice = std::min<std::chrono::milliseconds>(left, kReadSlice);
      // Without numbered reports hidraw gives the payload alone; the report
      // id byte in front is 0.
      report.fill(0);
      const int got =
          hid_read_timeout(device_, report.data() + 1, kPayload, static_cast<int>(slice.count()));
      if (got < 0) return false;
      if (got > 0) return true;
    }
    return false;
  }

 private:
  hid_device* device_;
  StopSignal& stop_;
};

}  // namespace

HidapiBackend::HidapiBackend(StopSignal& stop) : stop_(stop) {
  initialised_ = AcquireLibrary();
}

HidapiBackend::~HidapiBackend() {
  Unwatch();
  if (initialised_) ReleaseLibrary();
}

bool HidapiBackend::Enumerate(std::vector<HidDeviceInfo>& devices) {
  devices.clear();
  if (!initialised_) return false;
  // An empty list is "no device", not a failure.
  std::lock_guard lock(g_library_mutex);
  hid_device_info* list = hid_enumerate(0, 0);
  for (hid_device_info* at = list; at; at = at->next) {
    HidDeviceInfo info;
    info.path = at->path ? at->path : "";
    info.vendor_id = at->vendor_id;
    info.product_id = at->product_id;
    devices.push_back(std::move(info));
  }
  hid_free_enumeration(list);
  return true;
}

std::unique_ptr<HidConnection> HidapiBackend::Open(std::string_view path) {
  if (!initialised_) return nullptr;
  hid_device* device = nullptr;
  {
    std::lock_guard lock(g_library_mutex);
    device = hid_open_path(std::string(path).c_str());
  }
  if (!device) return nullptr;
  return std::make_unique<HidapiConnection>(device, stop_);
}

bool HidapiBackend::Watch(ChangeHandler handler) {
  Unwatch();
  monitor_ = std::make_unique<UdevHidMonitor>();
  if (!monitor_->Start(std::move(handler))) {
    monitor_.reset();
    return false;
  }
  return true;
}

void HidapiBackend::Unwatch() {
  monitor_.reset();
}

}  // namespace orvo::posix
