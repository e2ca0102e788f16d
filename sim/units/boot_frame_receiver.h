#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvo::sim {

// The bootloader's side of the frame link: collects one host frame at a time.
// An unescaped STX (re)starts a frame, so extra start bytes are harmless;
// `start_bytes` STX are needed before the body (AN851 two, AN1310 one). A DLE
// makes the next byte data. The body (payload and check, unescaped) is handed
// over at the ETX. Bytes outside a frame are ignored; a body longer than the
// bootloader's buffer is dropped whole.
class BootFrameReceiver {
 public:
  explicit BootFrameReceiver(int start_bytes) : start_bytes_(start_bytes) {}

  // Takes one byte; returns the body when it ended a frame.
  std::optional<std::vector<std::uint8_t>> Take(std::uint8_t byte);
  void Reset();

  static constexpr std::size_t kBodyCapacity = 1100;

 private:
  int start_bytes_;
  int starts_seen_ = 0;
  bool in_body_ = false;
  bool escaped_ = false;
  bool overflow_ = false;
  std::vector<std::uint8_t> body_;
};

}  // namespace orvo::sim
