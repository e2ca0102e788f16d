/*
 * Moves bytes through one COM port whose every read and write is an overlapped call. Read and
 * Write set the driver's time-outs, start the call and pass it to Finish, which waits for its end
 * or a stop, cancels it when needed and fetches the byte count. The calls share one event and the
 * remembered time-outs, so only one transfer may run on a port at a time.
 */
#include "links/win32/comm_port.h"

#include <algorithm>

#include "system/win32/wide_text.h"

namespace orvo::win32 {
namespace {

// How long a call may still take after its own time-out has passed before
// it is cancelled: drivers complete a timed-out call a little late.
constexpr std::chrono::milliseconds kCompletionGrace{500};

// Rounds up, so 0.3 ms left gives 1 and not the 0 that Read takes for a plain poll. With a cap of
// 250, 600 ms left gives 250; a deadline already passed gives 0.
DWORD MillisecondsUntil(Deadline deadline, std::chrono::milliseconds cap) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
  return static_cast<DWORD>(std::min(ms, cap).count());
}

bool SameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
  return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
         a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
         a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
         a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
         a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

}  // namespace

// The prefix is needed from COM10 on: CreateFileW finds only the single-digit ports by their bare
// names.
std::wstring CommDevicePath(std::string_view name) {
  return L"\\\\.\\" + Widen(name);
}

std::unique_ptr<CommPort> CommPort::Open(std::string_view name, StopEvent& stop) {
  if (name.empty()) return nullptr;
  HANDLE handle = CreateFileW(CommDevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Manual-reset, because one completion is looked at twice: by the wait in Finish and by
  // GetOverlappedResult after it. An auto-reset event would be used up by the first.
  HANDLE io_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // GetCommState fails on a handle that is no serial port, which turns away other things
  // CreateFileW may have opened by that name.
  if (!io_event || !GetCommState(handle, &dcb)) {
    if (io_event) CloseHandle(io_event);
    CloseHandle(handle);
    return nullptr;
  }
  return std::unique_ptr<CommPort>(new CommPort(handle, io_event, stop));
}

CommPort::CommPort(HANDLE handle, HANDLE io_event, StopEvent& stop)
    : handle_(handle), io_event_(io_event), stop_(stop) {}

CommPort::~CommPort() {
  CancelIoEx(handle_, nullptr);
  CloseHandle(handle_);
  CloseHandle(io_event_);
}

bool CommPort::GetState(DCB& dcb) {
  dcb = DCB{};
  dcb.DCBlength = sizeof dcb;
  return GetCommState(handle_, &dcb) != FALSE;
}

bool CommPort::SetState(DCB& dcb) {
  dcb.DCBlength = sizeof dcb;
  return SetCommState(handle_, &dcb) != FALSE;
}

bool CommPort::UseTimeouts(const COMMTIMEOUTS& timeouts) {
  // Read asks for time-outs on every slice; the remembered copy saves a driver call when they have
  // not changed.
  if (timeouts_ && SameTimeouts(*timeouts_, timeouts)) return true;
  COMMTIMEOUTS copy = timeouts;
  if (!SetCommTimeouts(handle_, &copy)) {
    // After a failure the driver's settings are unknown, so the next call must set them again.
    timeouts_.reset();
    return false;
  }
  timeouts_ = timeouts;
  return true;
}

IoResult CommPort::Finish(BOOL started, OVERLAPPED& overlapped, Deadline limit,
                          DWORD& transferred) {
  transferred = 0;
  // Both a call that completed at once and one still pending go on to the wait below; only a call
  // that never started ends here. GetLastError must come before any other system call.
  if (!started && GetLastError() != ERROR_IO_PENDING) {
    DWORD errors = 0;
    ClearCommError(handle_, &errors, nullptr);  // lets a port that aborted on an error go on
    return IoResult::kError;
  }
  // When both events are set the lower index is reported, so a finished transfer wins over a stop.
  HANDLE events[2] = {io_event_, stop_.handle()};
  DWORD waited =
      WaitForMultipleObjects(2, events, FALSE, MillisecondsUntil(limit, std::chrono::hours(24)));
  // The OVERLAPPED lives on the caller's stack and the driver may still write to it, so even a
  // cancelled call has to be waited out before returning.
  if (waited != WAIT_OBJECT_0) CancelIoEx(handle_, &overlapped);
  // Waits for the call to end; after a cancellation that is at once.
  BOOL done = GetOverlappedResult(handle_, &overlapped, &transferred, TRUE);
  if (waited == WAIT_OBJECT_0 + 1 && stop_.Stopped()) return IoResult::kStopped;
  // An aborted call counts as a time-out, not an error: the result is kOk with the bytes moved so
  // far.
  if (!done && GetLastError() != ERROR_OPERATION_ABORTED) {
    DWORD errors = 0;
    ClearCommError(handle_, &errors, nullptr);
    return IoResult::kError;
  }
  return IoResult::kOk;
}

IoResult CommPort::Read(std::span<std::uint8_t> buffer, Deadline deadline, std::size_t& count) {
  count = 0;
  if (buffer.empty()) return IoResult::kOk;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
  while (true) {
    if (stop_.Stopped()) return IoResult::kStopped;
    // A deadline 600 ms away gives slices of about 250, 250 and 100 ms. A passed deadline gives 0,
    // and the loop then makes one pass that collects what is already waiting.
    const DWORD slice = MillisecondsUntil(deadline, kReadSlice);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (slice > 0) {
      // Complete as soon as one byte is there, or after `slice` ms.
      timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
      timeouts.ReadTotalTimeoutConstant = slice;
    }  // else: return at once with what is waiting
    // SetCommTimeouts replaces all five values, so the write time-outs last used are carried over.
    if (timeouts_) {
      timeouts.WriteTotalTimeoutMultiplier = timeouts_->WriteTotalTimeoutMultiplier;
      timeouts.WriteTotalTimeoutConstant = timeouts_->WriteTotalTimeoutConstant;
    }
    if (!UseTimeouts(timeouts)) return IoResult::kError;
    OVERLAPPED overlapped{};
    overlapped.hEvent = io_event_;
    BOOL started = ReadFile(handle_, buffer.data(), size, nullptr, &overlapped);
    DWORD got = 0;
    const Deadline limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(slice) + kCompletionGrace;
    IoResult result = Finish(started, overlapped, limit, got);
    if (result != IoResult::kOk) return result;
    if (got > 0) {
      count = got;
      return IoResult::kOk;
    }
    if (slice == 0 || std::chrono::steady_clock::now() >= deadline) return IoResult::kOk;
  }
}

IoResult CommPort::Write(std::span<const std::uint8_t> bytes, Deadline deadline,
                         std::size_t& written) {
  written = 0;
  if (bytes.empty()) return IoResult::kOk;
  if (stop_.Stopped()) return IoResult::kStopped;
  // Before the first read the defaults are an interval of MAXDWORD and zero totals, under which a
  // read returns at once.
  COMMTIMEOUTS timeouts = timeouts_.value_or(COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0});
  timeouts.WriteTotalTimeoutMultiplier = 0;
  // At least 1, since two zero write values mean no time-out at all to the driver.
  timeouts.WriteTotalTimeoutConstant =
      std::max<DWORD>(1, MillisecondsUntil(deadline, std::chrono::hours(24)));
  if (!UseTimeouts(timeouts)) return IoResult::kError;
  OVERLAPPED overlapped{};
  overlapped.hEvent = io_event_;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
  BOOL started = WriteFile(handle_, bytes.data(), size, nullptr, &overlapped);
  DWORD sent = 0;
  IoResult result = Finish(started, overlapped, deadline + kCompletionGrace, sent);
  // Stored whatever the result, so a stopped write still tells how much went out.
  written = sent;
  return result;
}

void CommPort::Purge(bool receive, bool transmit) {
  DWORD flags = 0;
  // The abort flags also end calls in progress; the clear flags empty the driver's queue.
  if (receive) flags |= PURGE_RXABORT | PURGE_RXCLEAR;
  if (transmit) flags |= PURGE_TXABORT | PURGE_TXCLEAR;
  if (flags) PurgeComm(handle_, flags);
}

std::optional<CommPort::Queues> CommPort::QueueCounts() {
  DWORD errors = 0;
  COMSTAT status{};
  // Besides reading the counts this resets the port's error state; the error bits themselves are
  // dropped.
  if (!ClearCommError(handle_, &errors, &status)) return std::nullopt;
  return Queues{status.cbInQue, status.cbOutQue};
}

}  // namespace orvo::win32
