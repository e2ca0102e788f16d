#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace orvo {

// One HID report as the bootloader path writes and reads it: the report id
// (always 0) followed by 64 payload bytes.
inline constexpr std::size_t kHidReportSize = 65;
using HidReport = std::array<std::uint8_t, kHidReportSize>;

// One HID interface as the platform lists it.
struct HidDeviceInfo {
  std::string path;  // what Open() takes
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  // The hardware-id strings, where the platform gives them (first one first);
  // empty where it gives the USB ids as numbers only.
  std::vector<std::string> hardware_ids;
};

enum class HidChange { kArrival, kRemoval };

// An open HID interface. Every wait has a deadline and ends early on a stop
// request.
class HidConnection {
 public:
  virtual ~HidConnection() = default;
  // Sends one output report (byte 0 is the report id). False on any error.
  virtual bool Write(const HidReport& report) = 0;
  // Waits at most `timeout` for the next input report; byte 0 is the report
  // id 0. False on an error, a time-out or a stop request.
  virtual bool Read(HidReport& report, Duration timeout) = 0;
};

// HID discovery, report I/O and device-change events of one platform.
class HidBackend {
 public:
  using ChangeHandler = std::function<void(HidChange)>;

  virtual ~HidBackend() = default;
  // The HID interfaces present, in the platform's enumeration order. False
  // when the platform could not list them.
  virtual bool Enumerate(std::vector<HidDeviceInfo>& devices) = 0;
  // Null when the interface is gone or cannot be opened.
  virtual std::unique_ptr<HidConnection> Open(std::string_view path) = 0;
  // Reports the arrival and removal of any HID interface to `handler`, from
  // any thread, until Unwatch(). False when the platform cannot watch.
  virtual bool Watch(ChangeHandler handler) = 0;
  // Stops the reports; no call of the handler is running when it returns.
  virtual void Unwatch() = 0;
};

}  // namespace orvo
