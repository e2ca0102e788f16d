#include "links/posix/posix_serial.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "links/posix/tty_io.h"

namespace orvo::posix {
namespace {

class PosixSerialIo final : public SerialIo {
 public:
  PosixSerialIo(int fd, StopWaker& waker) : fd_(fd), waker_(waker) {}
  ~PosixSerialIo() override { close(fd_); }
  PosixSerialIo(const PosixSerialIo&) = delete;
  PosixSerialIo& operator=(const PosixSerialIo&) = delete;

  bool GetSettings(SerialSettings& settings) override {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    settings.baud = BaudFor(cfgetospeed(&tio));
    settings.data_bits = (tio.c_cflag & CSIZE) == CS7 ? 7
                                                      : ((tio.c_cflag & CSIZE) == CS5   ? 5
                                                         : (tio.c_cflag & CSIZE) == CS6 ? 6
                                                                                        : 8);
    settings.stop_bits = (tio.c_cflag & CSTOPB) ? SerialStopBits::kTwo : SerialStopBits::kOne;
    settings.parity = SerialParity::kNone;
    if (tio.c_cflag & PARENB) {
      const bool odd = (tio.c_cflag & PARODD) != 0;
      if (tio.c_cflag & CMSPAR) {
        settings.parity = odd ? SerialParity::kMark : SerialParity::kSpace;
      } else {
        settings.parity = odd ? SerialParity::kOdd : SerialParity::kEven;
      }
    }
    settings.flow = SerialFlow::kNone;
    if (tio.c_cflag & CRTSCTS) settings.flow = SerialFlow::kRtsCts;
    if (tio.c_iflag & IXON) settings.flow = SerialFlow::kXonXoff;
    settings.xon = tio.c_cc[VSTART];
    settings.xoff = tio.c_cc[VSTOP];
    // Modem lines as last set: a pseudo-terminal cannot report them.
    settings.dtr = dtr_;
    settings.rts = rts_;
    return true;
  }

  bool SetSettings(const SerialSettings& settings) override {
    termios tio{};
    auto speed = SpeedFor(settings.baud);
    if (!speed || settings.data_bits < 5 || settings.data_bits > 8 || tcgetattr(fd_, &tio) != 0) {
      return false;
    }
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[settings.data_bits - 5];
    if (settings.stop_bits == SerialStopBits::kTwo) tio.c_cflag |= CSTOPB;
    switch (settings.parity) {
      case SerialParity::kNone:
        break;
      case SerialParity::kOdd:
        tio.c_cflag |= PARENB | PARODD;
        break;
      case SerialParity::kEven:
        tio.c_cflag |= PARENB;
        break;
      case SerialParity::kMark:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
      case SerialParity::kSpace:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // termios has no DSR handshake; that mode runs without flow control.
    if (settings.flow == SerialFlow::kRtsCts) tio.c_cflag |= CRTSCTS;
    if (settings.flow == SerialFlow::kXonXoff) {
      tio.c_iflag |= IXON | IXOFF;
      tio.c_cc[VSTART] = settings.xon;
      tio.c_cc[VSTOP] = settings.xoff;
    }
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
    SetModemLine(TIOCM_DTR, settings.dtr);
    if (settings.flow != SerialFlow::kRtsCts) SetModemLine(TIOCM_RTS, settings.rts);
    dtr_ = settings.dtr;
    rts_ = settings.rts;
    return true;
  }

  bool GetTimeouts(SerialTimeouts& timeouts) override {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    timeouts = timeouts_;
    return true;
  }

  bool SetTimeouts(const SerialTimeouts& timeouts) override {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    timeouts_ = timeouts;
    return true;
  }

  bool Write(std::span<const std::uint8_t> bytes, Duration timeout, std::size_t& written) override {
    return WriteUntil(fd_, bytes, waker_, std::chrono::steady_clock::now() + timeout, written) ==
           IoResult::kOk;
  }

  bool Read(std::span<std::uint8_t> buffer, Duration timeout, std::size_t& count) override {
    return ReadUntil(fd_, buffer, waker_, std::chrono::steady_clock::now() + timeout, count) ==
           IoResult::kOk;
  }

  void Purge(bool receive, bool transmit) override {
    if (receive && transmit) {
      tcflush(fd_, TCIOFLUSH);
    } else if (receive) {
      tcflush(fd_, TCIFLUSH);
    } else if (transmit) {
      tcflush(fd_, TCOFLUSH);
    }
  }

 private:
  // Best effort: a pseudo-terminal refuses modem-line ioctls.
  void SetModemLine(int line, bool on) {
    [[maybe_unused]] int result = ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
  }

  int fd_;
  StopWaker& waker_;
  SerialTimeouts timeouts_;
  bool dtr_ = true;  // a port opens with DTR and RTS raised
  bool rts_ = true;
};

}  // namespace

std::unique_ptr<SerialIo> PosixSerialBackend::Open(std::string_view name) {
  int fd = OpenRawTty(std::string(name));
  if (fd < 0) return nullptr;
  return std::make_unique<PosixSerialIo>(fd, waker_);
}

}  // namespace orvo::posix
