#include "links/posix/tty_d2xx.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "links/posix/tty_io.h"

namespace orvo::posix {
namespace {

// The driver's write time-out of 0 means "none"; a bound keeps every write
// finite all the same.
constexpr std::chrono::milliseconds kUnsetWriteBound{10'000};

Deadline After(std::chrono::nanoseconds d) {
  return std::chrono::steady_clock::now() + d;
}

}  // namespace

TtyD2xxDriver::TtyD2xxDriver(StopSignal& stop) : waker_(stop) {}

TtyD2xxDriver::~TtyD2xxDriver() {
  ports_.ForEach([](Port& port) { close(port.fd); });
}

FT_STATUS TtyD2xxDriver::FT_ListDevices(std::uint32_t& count) {
  return ports_.List(ListConverters(), count);
}

FT_STATUS TtyD2xxDriver::FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) {
  return ports_.SerialAt(index, serial);
}

FT_STATUS TtyD2xxDriver::FT_OpenEx(std::string_view serial, FT_HANDLE& handle) {
  const std::vector<ConverterEntry> found = ListConverters();
  const ConverterEntry* converter = nullptr;
  if (FT_STATUS status = ports_.FindToOpen(found, serial, converter); status != kFtOk) {
    return status;
  }
  int fd = OpenRawTty(converter->path);
  if (fd < 0) return kFtDeviceNotOpened;
  handle = ports_.Add(Port{fd, *converter, 0, 0});
  return kFtOk;
}

FT_STATUS TtyD2xxDriver::FT_EE_Read(FT_HANDLE handle, FtProgramData& data) {
  return ports_.ReadProgramData(handle, data);
}

FT_STATUS TtyD2xxDriver::FT_Close(FT_HANDLE handle) {
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  close(port->fd);
  ports_.Remove(handle);
  return kFtOk;
}

template <typename Edit>
FT_STATUS TtyD2xxDriver::EditTermios(FT_HANDLE handle, Edit edit) {
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  termios tio{};
  if (tcgetattr(port->fd, &tio) != 0) return kFtIoError;
  FT_STATUS status = edit(tio);
  if (status != kFtOk) return status;
  return tcsetattr(port->fd, TCSANOW, &tio) == 0 ? kFtOk : kFtIoError;
}

FT_STATUS TtyD2xxDriver::FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  return EditTermios(handle, [baud](termios& tio) {
    auto speed = SpeedFor(baud);
    if (!speed) return kFtInvalidArgument;
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
    return kFtOk;
  });
}

FT_STATUS TtyD2xxDriver::FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length,
                                                   std::uint8_t stop_bits, std::uint8_t parity) {
  return EditTermios(handle, [=](termios& tio) {
    if ((word_length != 7 && word_length != 8) || (stop_bits != 0 && stop_bits != 2) ||
        parity > 4) {
      return kFtInvalidArgument;
    }
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    tio.c_cflag |= word_length == 7 ? CS7 : CS8;
    if (stop_bits == 2) tio.c_cflag |= CSTOPB;
    // Parity 1 odd, 2 even, 3 mark, 4 space.
    if (parity != 0) tio.c_cflag |= PARENB;
    if (parity == 1 || parity == 3) tio.c_cflag |= PARODD;
    if (parity == 3 || parity == 4) tio.c_cflag |= CMSPAR;
    return kFtOk;
  });
}

FT_STATUS TtyD2xxDriver::FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                                           std::uint8_t xoff) {
  return EditTermios(handle, [=](termios& tio) {
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (mode == 0x0100) {
      tio.c_cflag |= CRTSCTS;
    } else if (mode == kFtFlowXonXoff) {
      tio.c_iflag |= IXON | IXOFF;
      tio.c_cc[VSTART] = xon;
      tio.c_cc[VSTOP] = xoff;
    } else if (mode != kFtFlowNone) {
      return kFtInvalidArgument;  // DTR/DSR handshake has no termios form
    }
    return kFtOk;
  });
}

FT_STATUS TtyD2xxDriver::FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  const bool rx = (mask & kFtPurgeRx) != 0;
  const bool tx = (mask & kFtPurgeTx) != 0;
  if (!rx && !tx) return kFtOk;
  int queue = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
  return tcflush(port->fd, queue) == 0 ? kFtOk : kFtIoError;
}

FT_STATUS TtyD2xxDriver::FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms,
                                        std::uint32_t write_ms) {
  return ports_.SetTimeouts(handle, read_ms, write_ms);
}

FT_STATUS TtyD2xxDriver::FT_GetStatus(FT_HANDLE handle, std::uint32_t& rx_count,
                                      std::uint32_t& tx_count, std::uint32_t& event_status) {
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  rx_count = tx_count = event_status = 0;
  pollfd check{port->fd, POLLIN, 0};
  if (poll(&check, 1, 0) < 0 || (check.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    event_status = kFtEventDeviceGone;
    return kFtOk;
  }
  auto waiting = BytesWaiting(port->fd);
  int outq = 0;
  if (!waiting || ioctl(port->fd, TIOCOUTQ, &outq) != 0) return kFtIoError;
  rx_count = *waiting;
  tx_count = outq > 0 ? static_cast<std::uint32_t>(outq) : 0;
  return kFtOk;
}

FT_STATUS TtyD2xxDriver::FT_Write(FT_HANDLE handle, std::span<const std::uint8_t> bytes,
                                  std::uint32_t& written) {
  written = 0;
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  auto limit = port->write_ms ? std::chrono::milliseconds(port->write_ms) : kUnsetWriteBound;
  std::size_t count = 0;
  IoResult result = WriteUntil(port->fd, bytes, waker_, After(limit), count);
  written = static_cast<std::uint32_t>(count);
  if (result == IoResult::kStopped) return kFtStopped;
  return result == IoResult::kOk ? kFtOk : kFtIoError;
}

FT_STATUS TtyD2xxDriver::FT_Read(FT_HANDLE handle, std::span<std::uint8_t> buffer,
                                 std::uint32_t& read) {
  read = 0;
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  std::size_t count = 0;
  IoResult result =
      ReadUntil(port->fd, buffer, waker_, After(std::chrono::milliseconds(port->read_ms)), count);
  read = static_cast<std::uint32_t>(count);
  if (result == IoResult::kStopped) return kFtStopped;
  return result == IoResult::kOk ? kFtOk : kFtIoError;
}

FT_STATUS TtyD2xxDriver::WaitForReceive(FT_HANDLE handle, std::uint32_t polls,
                                        std::uint32_t& rx_count) {
  rx_count = 0;
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  const Deadline deadline = After(kStatusQueryCost * polls);
  while (true) {
    auto waiting = BytesWaiting(port->fd);
    if (!waiting) return kFtIoError;
    if (*waiting > 0) {
      rx_count = *waiting;
      return kFtOk;
    }
    short revents = 0;
    switch (WaitFd(port->fd, POLLIN, waker_, deadline, revents)) {
      case WaitResult::kEvent:
        if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && BytesWaiting(port->fd).value_or(0) == 0) {
          return kFtIoError;  // the converter went away
        }
        break;
      case WaitResult::kTimeout:
        return kFtOk;
      case WaitResult::kStopped:
        return kFtStopped;
      case WaitResult::kError:
        return kFtIoError;
    }
  }
}

}  // namespace orvo::posix
