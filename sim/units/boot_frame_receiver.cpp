#include "sim/units/boot_frame_receiver.h"

#include "bootloader/boot_frames.h"

namespace orvo::sim {

void BootFrameReceiver::Reset() {
  starts_seen_ = 0;
  in_body_ = false;
  escaped_ = false;
  overflow_ = false;
  body_.clear();
}

std::optional<std::vector<std::uint8_t>> BootFrameReceiver::Take(std::uint8_t byte) {
  if (escaped_) {
    escaped_ = false;
    if (body_.size() < kBodyCapacity) {
      body_.push_back(byte);
    } else {
      overflow_ = true;
    }
    return std::nullopt;
  }
  if (byte == kBootStx) {
    // Start bytes in a row count up; a start byte inside a body restarts.
    if (in_body_ && !body_.empty()) Reset();
    if (!in_body_) starts_seen_ = starts_seen_ < start_bytes_ ? starts_seen_ + 1 : starts_seen_;
    in_body_ = starts_seen_ >= start_bytes_;
    return std::nullopt;
  }
  if (!in_body_) {
    starts_seen_ = 0;
    return std::nullopt;
  }
  if (byte == kBootDle) {
    escaped_ = true;
    return std::nullopt;
  }
  if (byte == kBootEtx) {
    std::optional<std::vector<std::uint8_t>> body;
    if (!overflow_) body = std::move(body_);
    Reset();
    return body;
  }
  if (body_.size() < kBodyCapacity) {
    body_.push_back(byte);
  } else {
    overflow_ = true;
  }
  return std::nullopt;
}

}  // namespace orvo::sim
