#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "sim/device_model.h"

namespace orvo::sim {

// The host-to-device direction of a converter in front of a paced device,
// for a port (a pseudo-terminal) that has no line speed of its own. Host
// bytes are taken off the port at once into the converter's transmit FIFO
// and go on to the device at the line's baud rate, never while the device
// holds XOFF. A real converter's writes block while its FIFO is full; on a
// port that buffers freely the converter stops the host with XOFF of its own
// instead, while the host has XON/XOFF on. Disabled, bytes go straight on.
class InputWire {
 public:
  InputWire(std::uint32_t baud, bool enabled) : byte_time_(ByteTime(baud)), enabled_(enabled) {}

  bool enabled() const { return enabled_; }
  // The host changed the line speed; bytes from now on cross at the new one.
  void SetBaud(std::uint32_t baud) { byte_time_ = ByteTime(baud); }
  static bool IsFlow(std::uint8_t byte) { return byte == kXon || byte == kXoff; }

  // A flow character from the device: it holds or releases the FIFO.
  void DeviceFlow(std::uint8_t byte, Duration now) {
    const bool hold = byte == kXoff;
    if (hold && !device_hold_) ++device_holds_;
    if (!hold && device_hold_) in_free_ = std::max(in_free_, now);  // the line starts again
    device_hold_ = hold;
    Account(now);
  }
  // Host bytes taken off the port.
  void Push(std::span<const std::uint8_t> bytes, Duration now) {
    if (host_stopped_) added_while_stopped_ += bytes.size();
    max_added_ = std::max(max_added_, added_while_stopped_);
    if (fifo_.empty()) in_free_ = std::max(in_free_, now);  // an idle line starts now
    fifo_.insert(fifo_.end(), bytes.begin(), bytes.end());
    max_fifo_ = std::max(max_fifo_, fifo_.size());
    Account(now);
  }
  // Bytes that have crossed the line by `now` (none while the device holds).
  std::vector<std::uint8_t> Deliver(Duration now) {
    std::vector<std::uint8_t> out;
    if (!enabled_) {
      out.assign(fifo_.begin(), fifo_.end());
      fifo_.clear();
      return out;
    }
    if (device_hold_ || fifo_.empty() || now <= in_free_) return out;
    auto fit = static_cast<std::size_t>((now - in_free_) / byte_time_);
    fit = std::min(fit, fifo_.size());
    out.assign(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(fit));
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(fit));
    in_free_ += byte_time_ * static_cast<std::int64_t>(fit);
    Account(now);
    return out;
  }
  // XOFF or XON to send to the host now, when its stop should change.
  std::optional<std::uint8_t> HostFlow(bool host_xon_xoff, Duration now) {
    if (!enabled_) return std::nullopt;
    bool stop = host_stopped_;
    if (!host_xon_xoff) {
      stop = false;
    } else if (device_hold_ || fifo_.size() >= kFifoHigh) {
      stop = true;
    } else if (fifo_.size() <= kFifoLow) {
      stop = false;
    }
    if (stop == host_stopped_) return std::nullopt;
    host_stopped_ = stop;
    if (stop) {
      ++host_stops_;
      stopped_since_ = now;
      added_while_stopped_ = 0;
    } else {
      stopped_ += now - stopped_since_;
    }
    if (!host_xon_xoff) return std::nullopt;  // the host would not take it
    return stop ? kXoff : kXon;
  }
  // Milliseconds until the next byte can cross (at least 1); none when
  // nothing waits or the device holds.
  std::optional<int> MsUntilNextByte(Duration now) const {
    if (!enabled_ || fifo_.empty() || device_hold_) return std::nullopt;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(in_free_ + byte_time_ - now);
    return static_cast<int>(std::max<long long>(ms.count(), 1));
  }

  // For the report.
  int device_holds() const { return device_holds_; }
  long long device_held_ms() const { return Ms(device_held_); }
  int host_stops() const { return host_stops_; }
  long long host_stopped_ms() const { return Ms(stopped_); }
  std::size_t max_fifo() const { return max_fifo_; }
  // Most host bytes that arrived after one stop was sent (what the host was
  // already writing, for a host that honours XOFF).
  std::size_t max_added_while_stopped() const { return max_added_; }

 private:
  static constexpr std::uint8_t kXon = 0x11;
  static constexpr std::uint8_t kXoff = 0x13;
  static constexpr std::size_t kFifoHigh = 256;
  static constexpr std::size_t kFifoLow = 64;

  static long long Ms(Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  }
  void Account(Duration now) {
    if (device_hold_ && !was_device_hold_) device_hold_since_ = now;
    if (!device_hold_ && was_device_hold_) device_held_ += now - device_hold_since_;
    was_device_hold_ = device_hold_;
  }

  Duration byte_time_;
  bool enabled_;
  std::deque<std::uint8_t> fifo_;
  Duration in_free_{0};
  bool device_hold_ = false;
  bool was_device_hold_ = false;
  Duration device_hold_since_{0};
  Duration device_held_{0};
  int device_holds_ = 0;
  bool host_stopped_ = false;
  Duration stopped_since_{0};
  Duration stopped_{0};
  int host_stops_ = 0;
  std::size_t added_while_stopped_ = 0;
  std::size_t max_added_ = 0;
  std::size_t max_fifo_ = 0;
};

}  // namespace orvo::sim
