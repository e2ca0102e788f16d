#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "links/posix/stop_waker.h"

namespace orvo::posix {

using Deadline = std::chrono::steady_clock::time_point;

// Opens a serial device for exclusive use, non-blocking, in raw mode. -1
// when it does not exist, is not a terminal or another program holds it.
int OpenRawTty(const std::string& path);

std::optional<speed_t> SpeedFor(std::uint32_t baud);
std::uint32_t BaudFor(speed_t speed);

enum class WaitResult { kEvent, kTimeout, kStopped, kError };

// One poll() on `fd` for `events` and on the stop waker, until `deadline`.
// `revents` gets what the device reported.
WaitResult WaitFd(int fd, short events, StopWaker& waker, Deadline deadline, short& revents);

enum class IoResult { kOk, kStopped, kError };

// Writes until all bytes are taken or `deadline` passes; a short count at
// the deadline is kOk (a device held by XOFF simply takes nothing).
IoResult WriteUntil(int fd, std::span<const std::uint8_t> bytes, StopWaker& waker,
                    Deadline deadline, std::size_t& written);

// Reads what is waiting; when nothing is, waits until the first byte or
// `deadline`. A count of 0 at the deadline is kOk.
IoResult ReadUntil(int fd, std::span<std::uint8_t> buffer, StopWaker& waker, Deadline deadline,
                   std::size_t& count);

// Bytes waiting to be read (FIONREAD), or nullopt when the device failed.
std::optional<std::uint32_t> BytesWaiting(int fd);

}  // namespace orvo::posix
