#pragma once

#include "base/stop_signal.h"
#include "links/posix/stop_waker.h"
#include "links/serial_backend.h"

namespace orvo::posix {

// Serial ports through termios. The port name is the device path. Modem
// lines are set where the device has them; a pseudo-terminal has none, and
// the port stays usable without them.
class PosixSerialBackend final : public SerialBackend {
 public:
  explicit PosixSerialBackend(StopSignal& stop) : waker_(stop) {}
  std::unique_ptr<SerialIo> Open(std::string_view name) override;

 private:
  StopWaker waker_;
};

}  // namespace orvo::posix
