#pragma once

#include "base/stop_signal.h"
#include "links/serial_backend.h"
#include "system/win32/stop_event.h"

namespace orvo::win32 {

// Serial ports through the Win32 communications functions. The port name is
// the COM port's name ("COM3"); it is opened as "\\.\COM3".
class Win32SerialBackend final : public SerialBackend {
 public:
  explicit Win32SerialBackend(StopSignal& stop) : stop_(stop) {}
  std::unique_ptr<SerialIo> Open(std::string_view name) override;

 private:
  StopEvent stop_;
};

}  // namespace orvo::win32
