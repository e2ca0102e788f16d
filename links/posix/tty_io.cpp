#include "links/posix/tty_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace orvo::posix {
namespace {

constexpr std::array<std::pair<std::uint32_t, speed_t>, 24> kSpeeds{{
    {50, B50},         {75, B75},         {110, B110},         {134, B134},
    {150, B150},       {200, B200},       {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {2000000, B2000000},
}};

timespec Remaining(Deadline deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left < std::chrono::nanoseconds::zero()) left = std::chrono::nanoseconds::zero();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

int OpenRawTty(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &tio) != 0) {
    close(fd);
    return -1;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<speed_t> SpeedFor(std::uint32_t baud) {
  for (const auto& [rate, speed] : kSpeeds) {
    if (rate == baud) return speed;
  }
  return std::nullopt;
}

std::uint32_t BaudFor(speed_t speed) {
  for (const auto& [rate, value] : kSpeeds) {
    if (value == speed) return rate;
  }
  return 0;
}

WaitResult WaitFd(int fd, short events, StopWaker& waker, Deadline deadline, short& revents) {
  revents = 0;
  while (true) {
    if (waker.Stopped()) return WaitResult::kStopped;
    std::array<pollfd, 2> fds{{{fd, events, 0}, {waker.fd(), POLLIN, 0}}};
    timespec left = Remaining(deadline);
    int ready = ppoll(fds.data(), fds.size(), &left, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kError;
    }
    if (fds[0].revents != 0) {
      revents = fds[0].revents;
      return WaitResult::kEvent;
    }
    if (fds[1].revents != 0) continue;  // a stop, or a stale wake: checked above
    if (std::chrono::steady_clock::now() >= deadline) return WaitResult::kTimeout;
  }
}

IoResult WriteUntil(int fd, std::span<const std::uint8_t> bytes, StopWaker& waker,
                    Deadline deadline, std::size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return IoResult::kError;
    short revents = 0;
    switch (WaitFd(fd, POLLOUT, waker, deadline, revents)) {
      case WaitResult::kEvent:
        if (revents & (POLLERR | POLLHUP | POLLNVAL)) return IoResult::kError;
        break;
      case WaitResult::kTimeout:
        return IoResult::kOk;
      case WaitResult::kStopped:
        return IoResult::kStopped;
      case WaitResult::kError:
        return IoResult::kError;
    }
  }
  return IoResult::kOk;
}

IoResult ReadUntil(int fd, std::span<std::uint8_t> buffer, StopWaker& waker, Deadline deadline,
                   std::size_t& count) {
  count = 0;
  if (buffer.empty()) return IoResult::kOk;
  while (true) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      count = static_cast<std::size_t>(n);
      return IoResult::kOk;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return IoResult::kError;
    short revents = 0;
    switch (WaitFd(fd, POLLIN, waker, deadline, revents)) {
      case WaitResult::kEvent:
        if (revents & (POLLERR | POLLHUP | POLLNVAL)) return IoResult::kError;  // hung up
        break;
      case WaitResult::kTimeout:
        return IoResult::kOk;
      case WaitResult::kStopped:
        return IoResult::kStopped;
      case WaitResult::kError:
        return IoResult::kError;
    }
  }
}

std::optional<std::uint32_t> BytesWaiting(int fd) {
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return std::nullopt;
  return static_cast<std::uint32_t>(waiting);
}

}  // namespace orvo::posix
