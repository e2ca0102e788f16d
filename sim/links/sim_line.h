#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/clock.h"
#include "sim/device_model.h"

namespace orvo::sim {

// The wire between the host and a device model, on the virtual clock. Host
// bytes reach the model after their line time at the set baud; the model's
// replies reach the host's receive queue paced the same way. With XON/XOFF
// on, the model's XOFF and XON (consumed, never queued) pause and resume the
// host's writes.
class SimLine {
 public:
  SimLine(VirtualClock& clock, DeviceModel* model);
  ~SimLine();
  SimLine(const SimLine&) = delete;
  SimLine& operator=(const SimLine&) = delete;

  void SetBaud(std::uint32_t baud);
  std::uint32_t baud() const;
  void SetXonXoff(bool enabled, std::uint8_t xon, std::uint8_t xoff);
  // True while the model's last flow character was XOFF (XON/XOFF on).
  bool HostPaused();

  // Sends host bytes; returns how many went. Without XON/XOFF all are queued
  // on the wire at once. With it they go one by one on the clock, waiting
  // while the model has paused the host, and the rest is given up at
  // `deadline` (virtual time).
  std::size_t Write(std::span<const std::uint8_t> bytes, Duration deadline);
  // Bytes that have arrived by now.
  std::size_t Available();
  std::size_t Read(std::span<std::uint8_t> buffer);
  // Advances the clock to the first byte's arrival or to `deadline`;
  // returns Available().
  std::size_t WaitForData(Duration deadline);
  void PurgeReceive();
  void PurgeTransmit();
  // Host bytes still on their way to the model.
  std::size_t TransmitPending() const;
  // The far end is gone: nothing more is heard or sent.
  void Detach();
  // While on, the far end streams noise without end: a lower-case letter every
  // byte time, so never a line end, frame byte, flow character, prompt or
  // number that could pass for a reply. What the host leaves unread is kept
  // up to a driver's buffer and the rest dropped.
  void StreamNoise(bool on);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orvo::sim
