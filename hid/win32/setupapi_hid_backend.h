#pragma once

#include <memory>
#include <optional>

#include "base/stop_signal.h"
#include "hid/hid_backend.h"
#include "hid/win32/setupapi_functions.h"
#include "system/win32/stop_event.h"

namespace orvo::win32 {

class DeviceChangeWindow;

// HID interfaces through the device-installation functions (setupapi.dll,
// loaded at run time) and the file functions; device changes from a
// registered window. Without the library nothing is found and nothing is
// watched.
class SetupApiHidBackend final : public HidBackend {
 public:
  explicit SetupApiHidBackend(StopSignal& stop);
  // With given functions in place of the library's (tests).
  SetupApiHidBackend(StopSignal& stop, const SetupApiFunctions& functions);
  ~SetupApiHidBackend() override;
  SetupApiHidBackend(const SetupApiHidBackend&) = delete;
  SetupApiHidBackend& operator=(const SetupApiHidBackend&) = delete;

  // Whether the six functions are at hand.
  bool loaded() const { return functions_.has_value(); }

  bool Enumerate(std::vector<HidDeviceInfo>& devices) override;
  std::unique_ptr<HidConnection> Open(std::string_view path) override;
  bool Watch(ChangeHandler handler) override;
  void Unwatch() override;

 private:
  StopEvent stop_;
  std::optional<SetupApiLibrary> library_;
  std::optional<SetupApiFunctions> functions_;
  std::unique_ptr<DeviceChangeWindow> watcher_;
};

}  // namespace orvo::win32
