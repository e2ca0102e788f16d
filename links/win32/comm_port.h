#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/win32/stop_event.h"

namespace orvo::win32 {

using Deadline = std::chrono::steady_clock::time_point;

enum class IoResult { kOk, kStopped, kError };

// The device path of a port name: "\\.\" followed by the name ("COM3").
std::wstring CommDevicePath(std::string_view name);

// One COM port, open for exclusive use with overlapped I/O so that every
// wait can end on its deadline or on a stop request.
//
// Reads wait in slices of at most kReadSlice: each slice is one overlapped
// ReadFile under the time-outs "interval MAXDWORD, multiplier MAXDWORD,
// constant = slice", which the driver completes as soon as a byte is there.
// The wait on that read also watches the stop event; a stop cancels the read
// (CancelIoEx), and the slice bounds the wait for the cancellation even on a
// driver that ignores it. Writes are one overlapped WriteFile bounded by the
// driver's write time-out and by the same stop event.
class CommPort {
 public:
  static constexpr std::chrono::milliseconds kReadSlice{250};

  // Null when the port does not exist, is in use, or is no COM port.
  static std::unique_ptr<CommPort> Open(std::string_view name, StopEvent& stop);
  ~CommPort();
  CommPort(const CommPort&) = delete;
  CommPort& operator=(const CommPort&) = delete;

  bool GetState(DCB& dcb);
  bool SetState(DCB& dcb);

  // Returns as soon as bytes are waiting, with as many as fit; count 0 at
  // the deadline with nothing received.
  IoResult Read(std::span<std::uint8_t> buffer, Deadline deadline, std::size_t& count);
  // Writes until all bytes are taken or the deadline passes (a short count).
  IoResult Write(std::span<const std::uint8_t> bytes, Deadline deadline, std::size_t& written);
  void Purge(bool receive, bool transmit);

  struct Queues {
    std::uint32_t in = 0;
    std::uint32_t out = 0;
  };
  // The driver's queue counts; nullopt when the port failed.
  std::optional<Queues> QueueCounts();

 private:
  CommPort(HANDLE handle, HANDLE io_event, StopEvent& stop);
  bool UseTimeouts(const COMMTIMEOUTS& timeouts);
  // Waits for an overlapped call that `started` began, until `limit`.
  IoResult Finish(BOOL started, OVERLAPPED& overlapped, Deadline limit, DWORD& transferred);

  HANDLE handle_;
  HANDLE io_event_;
  StopEvent& stop_;
  std::optional<COMMTIMEOUTS> timeouts_;
};

}  // namespace orvo::win32
