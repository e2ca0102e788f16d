#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/clock.h"

namespace orvo {

enum class SerialParity : std::uint8_t { kNone, kOdd, kEven, kMark, kSpace };
enum class SerialStopBits : std::uint8_t { kOne, kTwo };
enum class SerialFlow : std::uint8_t { kNone, kRtsCts, kDtrDsr, kXonXoff };

// The line settings of a port, read from it and written back as a whole.
struct SerialSettings {
  std::uint32_t baud = 9600;
  std::uint8_t data_bits = 8;
  SerialParity parity = SerialParity::kNone;
  SerialStopBits stop_bits = SerialStopBits::kOne;
  bool dtr = false;  // the modem line levels, when flow control leaves them to us
  bool rts = false;
  SerialFlow flow = SerialFlow::kNone;
  std::uint8_t xon = 0x11;
  std::uint8_t xoff = 0x13;
};

// The port's write time-out: multiplier per byte plus a constant, in ms.
// Zero for both means the port sets no limit of its own.
struct SerialTimeouts {
  std::uint32_t write_multiplier_ms = 0;
  std::uint32_t write_constant_ms = 0;
};

// One open port. Every wait has a deadline and ends early on a stop request.
class SerialIo {
 public:
  virtual ~SerialIo() = default;
  virtual bool GetSettings(SerialSettings& settings) = 0;
  virtual bool SetSettings(const SerialSettings& settings) = 0;
  virtual bool GetTimeouts(SerialTimeouts& timeouts) = 0;
  virtual bool SetTimeouts(const SerialTimeouts& timeouts) = 0;
  // Writes until all bytes are sent or `timeout` passes (a short count, not
  // an error). False when the port fails.
  virtual bool Write(std::span<const std::uint8_t> bytes, Duration timeout,
                     std::size_t& written) = 0;
  // Returns as soon as bytes are waiting, with as many as fit; count 0 after
  // `timeout` with nothing received. False when the port fails or a stop was
  // requested.
  virtual bool Read(std::span<std::uint8_t> buffer, Duration timeout, std::size_t& count) = 0;
  virtual void Purge(bool receive, bool transmit) = 0;
};

// Opens serial ports by name (the device path on POSIX systems).
class SerialBackend {
 public:
  virtual ~SerialBackend() = default;
  // Null when the port does not exist or is in use.
  virtual std::unique_ptr<SerialIo> Open(std::string_view name) = 0;
};

}  // namespace orvo
