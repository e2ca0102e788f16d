#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "sim/device_model.h"

namespace orvo::sim {

// The unit's emissions on their way out of a real port: each is due `delay`
// after the host bytes that caused it, and the line then carries one byte per
// byte time, so a reply takes as long as it would on the wire.
class PacedOutput {
 public:
  explicit PacedOutput(std::uint32_t baud) : byte_time_(ByteTime(baud)) {}

  void SetBaud(std::uint32_t baud) { byte_time_ = ByteTime(baud); }
  // Emissions caused by host bytes that arrived at `now`.
  void Add(Duration now, std::vector<Emission> emissions);
  bool empty() const { return queue_.empty(); }
  // When the next byte may go out (only when not empty).
  Duration NextWriteTime() const;
  // The bytes whose time has come at `now` (possibly none).
  std::span<const std::uint8_t> Ready(Duration now) const;
  // `count` of the ready bytes were written at `now`.
  void Consumed(std::size_t count, Duration now);

 private:
  struct Pending {
    Duration due;
    std::vector<std::uint8_t> bytes;
    std::size_t sent = 0;
  };

  Duration byte_time_;
  Duration line_free_{0};
  std::deque<Pending> queue_;
};

}  // namespace orvo::sim
