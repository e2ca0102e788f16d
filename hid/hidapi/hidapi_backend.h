#pragma once

#include <memory>

#include "base/stop_signal.h"
#include "hid/hid_backend.h"

namespace orvo::posix {

class UdevHidMonitor;

// HID interfaces through hidapi (the kernel's hidraw devices), device
// changes from a udev monitor of the hidraw subsystem.
class HidapiBackend final : public HidBackend {
 public:
  explicit HidapiBackend(StopSignal& stop);
  ~HidapiBackend() override;
  HidapiBackend(const HidapiBackend&) = delete;
  HidapiBackend& operator=(const HidapiBackend&) = delete;

  bool Enumerate(std::vector<HidDeviceInfo>& devices) override;
  std::unique_ptr<HidConnection> Open(std::string_view path) override;
  bool Watch(ChangeHandler handler) override;
  void Unwatch() override;

 private:
  StopSignal& stop_;
  bool initialised_ = false;
  std::unique_ptr<UdevHidMonitor> monitor_;
};

}  // namespace orvo::posix
