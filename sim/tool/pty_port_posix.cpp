#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/tool/pty_port.h"

namespace orvo::sim {

PtyPort::~PtyPort() {
  if (master_ >= 0) close(master_);
}

bool PtyPort::Open(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  if (name == nullptr) {
    error = "cannot name the pseudo-terminal";
    return false;
  }
  slave_path_ = name;
  // Raw mode on the slave, so no byte of the frames is taken as a control
  // character or echoed back.
  const int slave = open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) {
    error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    return false;
  }
  termios settings{};
  if (tcgetattr(slave, &settings) == 0) {
    cfmakeraw(&settings);
    cfsetispeed(&settings, B19200);
    cfsetospeed(&settings, B19200);
    tcsetattr(slave, TCSANOW, &settings);
  }
  close(slave);
  const int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  return true;
}

bool PtyPort::HostXonXoff() const {
  termios settings{};
  // On the master, the terminal attributes are those of the slave.
  return tcgetattr(master_, &settings) == 0 && (settings.c_iflag & IXON) != 0;
}

std::uint32_t PtyPort::HostBaud() const {
  termios settings{};
  if (tcgetattr(master_, &settings) != 0) return 0;
  switch (cfgetospeed(&settings)) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    case B460800:
      return 460800;
    case B921600:
      return 921600;
    default:
      return 0;
  }
}

PtyPort::Wait PtyPort::WaitFor(int timeout_ms, bool want_write) {
  pollfd fd{master_, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
  const int ready = poll(&fd, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? Wait::kInterrupted : Wait::kError;
  if (ready == 0) return Wait::kTimeout;
  if (fd.revents & POLLIN) return Wait::kReadable;
  if (fd.revents & POLLHUP) return Wait::kHostAbsent;
  if (fd.revents & POLLOUT) return Wait::kWritable;
  return Wait::kError;
}

void PtyPort::Nap(int ms) {
  poll(nullptr, 0, ms);
}

long PtyPort::Read(std::span<std::uint8_t> buffer) {
  const ssize_t n = read(master_, buffer.data(), buffer.size());
  if (n >= 0) return n;
  return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

long PtyPort::Write(std::span<const std::uint8_t> bytes) {
  const ssize_t n = write(master_, bytes.data(), bytes.size());
  if (n >= 0) return n;
  return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

}  // namespace orvo::sim
