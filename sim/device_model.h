#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/clock.h"

namespace orvo::sim {

// Bytes a simulated device sends, `delay` after the host bytes that caused
// them have fully arrived. The link adapter paces them at the line's baud rate.
struct Emission {
  Duration delay{0};
  std::vector<std::uint8_t> bytes;
};

// A simulated device: a byte-in/byte-out state machine with its own memory,
// independent of the transport. Adapters put it behind a simulated converter,
// a simulated COM port, or a real pseudo-terminal.
class DeviceModel {
 public:
  virtual ~DeviceModel() = default;
  // Host bytes that arrived at `now`. Replies go to `out`.
  virtual void Receive(std::span<const std::uint8_t> bytes, Duration now,
                       std::vector<Emission>& out) = 0;
  // The host set the line speed.
  virtual void SetBaud(std::uint32_t /*baud*/) {}
  // XON/XOFF from the host: false while the host asks the device to pause.
  virtual void SetHostReady(bool /*ready*/) {}
};

// Time one byte takes on the line at `baud` (8N1: ten bits).
inline Duration ByteTime(std::uint32_t baud) {
  return std::chrono::nanoseconds(10'000'000'000LL / (baud ? baud : 1));
}

}  // namespace orvo::sim
