#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "app/session_options.h"
#include "base/bounded_buffer.h"
#include "base/clock.h"
#include "links/serial_backend.h"

namespace orvo {

// The COM port link: a serial port opened by name, set to 19200 baud 8N1,
// with reads that return at once with what has arrived, byte writes, a flow
// control switch and the text command exchange with the unit's application.
// While it is configured, every exchange of the serial engine runs over it.
class CSerialPort {
 public:
  using ErrorBox = std::function<void(std::string_view caption, std::string_view text)>;

  CSerialPort();
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // The backend that opens ports, the clock for time limits, and how the
  // port's three error boxes are shown. A port without a backend never opens.
  void Attach(SerialBackend* backend, Clock* clock, ErrorBox error_box);

  bool OpenPort(std::string_view name);
  // 8N1 without flow control at `baud` (the unit's own 19200 unless the
  // bootloader phase runs at another rate).
  bool ConfigurePort(std::uint32_t baud = kUnitBaud);
  bool SetPortTimeouts();
  bool SetPortFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff);
  bool WritePort(std::span<const std::uint8_t> bytes, std::size_t& written);
  // Reads until `buffer` is full, or until `timeout_ms` has passed with no
  // byte waiting; one blocking wait, not a spin. True when a byte was read.
  bool ReadPort(std::span<std::uint8_t> buffer, std::uint32_t timeout_ms, std::size_t& count);
  // Empties the receive and/or transmit buffer (PurgeComm).
  void PurgePort(bool receive, bool transmit);
  void ClosePort();
  // Sends `command` with CR (and LF when end_code_len is 2) in up to five
  // attempts and collects the reply for 500 ms (after a 20 ms pause, which
  // fast pacing adds to the 500 ms instead). True when the command went out.
  bool ComTextExchange(std::string_view command, std::uint8_t end_code_len,
                       BoundedBuffer<100>& reply, Pacing pacing = Pacing::kExact);

  static constexpr std::uint32_t kUnitBaud = 19200;
  // The exact pacing reads a text reply this long after the command.
  static constexpr Duration kTextReplyPause = std::chrono::milliseconds(20);

  bool m_bOpen = false;
  bool m_bConfigured = false;

 private:
  void ShowError(std::string_view caption, std::string_view text);

  SerialBackend* backend_ = nullptr;
  Clock* clock_ = nullptr;
  ErrorBox error_box_;
  std::unique_ptr<SerialIo> io_;
  SerialSettings settings_;  // the DCB record
  SerialTimeouts timeouts_;  // the COMMTIMEOUTS record
};

}  // namespace orvo
