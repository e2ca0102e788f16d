#include "links/win32/com_d2xx.h"

#include <algorithm>

namespace orvo::win32 {
namespace {

// The driver's write time-out of 0 means "none"; a bound keeps every write
// finite all the same.
constexpr std::chrono::milliseconds kUnsetWriteBound{10'000};
constexpr std::uint16_t kFtFlowRtsCts = 0x0100;
constexpr std::uint16_t kFtFlowDtrDsr = 0x0200;

Deadline After(std::chrono::nanoseconds d) {
  return std::chrono::steady_clock::now() + d;
}

FT_STATUS StatusOf(IoResult result) {
  switch (result) {
    case IoResult::kOk:
      return kFtOk;
    case IoResult::kStopped:
      return kFtStopped;
    case IoResult::kError:
      break;
  }
  return kFtIoError;
}

}  // namespace

ComD2xxDriver::ComD2xxDriver(StopSignal& stop, ConverterLister lister)
    : stop_(stop), lister_(std::move(lister)) {}

ComD2xxDriver::~ComD2xxDriver() = default;

FT_STATUS ComD2xxDriver::FT_ListDevices(std::uint32_t& count) {
  return ports_.List(lister_(), count);
}

FT_STATUS ComD2xxDriver::FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) {
  return ports_.SerialAt(index, serial);
}

FT_STATUS ComD2xxDriver::FT_OpenEx(std::string_view serial, FT_HANDLE& handle) {
  const std::vector<ConverterEntry> found = lister_();
  const ConverterEntry* converter = nullptr;
  if (FT_STATUS status = ports_.FindToOpen(found, serial, converter); status != kFtOk) {
    return status;
  }
  auto io = CommPort::Open(converter->path, stop_);
  if (!io) return kFtDeviceNotOpened;
  // Raw bytes, no flow control, the modem lines left on as a driver opens.
  DCB dcb;
  if (!io->GetState(dcb)) return kFtIoError;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = dcb.fInX = dcb.fNull = dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!io->SetState(dcb)) return kFtIoError;
  handle = ports_.Add(Port{std::move(io), *converter, 0, 0, {}});
  return kFtOk;
}

// The ids come from the list the converter was found in: the USB ids of its
// COM port's device, or those named in ORVO_FTDI_DEVICES.
FT_STATUS ComD2xxDriver::FT_EE_Read(FT_HANDLE handle, FtProgramData& data) {
  return ports_.ReadProgramData(handle, data);
}

FT_STATUS ComD2xxDriver::FT_Close(FT_HANDLE handle) {
  return ports_.Remove(handle) ? kFtOk : kFtInvalidHandle;
}

template <typename Edit>
FT_STATUS ComD2xxDriver::EditState(FT_HANDLE handle, Edit edit) {
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  DCB dcb;
  if (!port->io->GetState(dcb)) return kFtIoError;
  FT_STATUS status = edit(dcb);
  if (status != kFtOk) return status;
  return port->io->SetState(dcb) ? kFtOk : kFtIoError;
}

FT_STATUS ComD2xxDriver::FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  return EditState(handle, [baud](DCB& dcb) {
    if (baud == 0) return kFtInvalidArgument;
    dcb.BaudRate = baud;
    return kFtOk;
  });
}

FT_STATUS ComD2xxDriver::FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length,
                                                   std::uint8_t stop_bits, std::uint8_t parity) {
  return EditState(handle, [=](DCB& dcb) {
    if ((word_length != 7 && word_length != 8) || (stop_bits != 0 && stop_bits != 2) ||
        parity > 4) {
      return kFtInvalidArgument;
    }
    // Parity 1 odd, 2 even, 3 mark, 4 space: the DCB's own codes.
    dcb.ByteSize = word_length;
    dcb.StopBits = stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Parity = parity;
    return kFtOk;
  });
}

FT_STATUS ComD2xxDriver::FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                                           std::uint8_t xoff) {
  return EditState(handle, [=](DCB& dcb) {
    if (mode != kFtFlowNone && mode != kFtFlowRtsCts && mode != kFtFlowDtrDsr &&
        mode != kFtFlowXonXoff) {
      return kFtInvalidArgument;
    }
    dcb.fOutxCtsFlow = mode == kFtFlowRtsCts;
    dcb.fRtsControl = mode == kFtFlowRtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutxDsrFlow = mode == kFtFlowDtrDsr;
    dcb.fDtrControl = mode == kFtFlowDtrDsr ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fOutX = dcb.fInX = mode == kFtFlowXonXoff;
    if (mode == kFtFlowXonXoff) {
      dcb.XonChar = static_cast<char>(xon);
      dcb.XoffChar = static_cast<char>(xoff);
    }
    return kFtOk;
  });
}

FT_STATUS ComD2xxDriver::FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  const bool rx = (mask & kFtPurgeRx) != 0;
  const bool tx = (mask & kFtPurgeTx) != 0;
  if (rx) port->ahead.clear();
  port->io->Purge(rx, tx);
  return kFtOk;
}

FT_STATUS ComD2xxDriver::FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms,
                                        std::uint32_t write_ms) {
  return ports_.SetTimeouts(handle, read_ms, write_ms);
}

FT_STATUS ComD2xxDriver::FT_GetStatus(FT_HANDLE handle, std::uint32_t& rx_count,
                                      std::uint32_t& tx_count, std::uint32_t& event_status) {
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  rx_count = tx_count = event_status = 0;
  auto queues = port->io->QueueCounts();
  if (!queues) {
    event_status = kFtEventDeviceGone;  // the port went away with its converter
    return kFtOk;
  }
  rx_count = queues->in + static_cast<std::uint32_t>(port->ahead.size());
  tx_count = queues->out;
  return kFtOk;
}

FT_STATUS ComD2xxDriver::FT_Write(FT_HANDLE handle, std::span<const std::uint8_t> bytes,
                                  std::uint32_t& written) {
  written = 0;
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  auto limit = port->write_ms ? std::chrono::milliseconds(port->write_ms) : kUnsetWriteBound;
  std::size_t count = 0;
  IoResult result = port->io->Write(bytes, After(limit), count);
  written = static_cast<std::uint32_t>(count);
  return StatusOf(result);
}

FT_STATUS ComD2xxDriver::FT_Read(FT_HANDLE handle, std::span<std::uint8_t> buffer,
                                 std::uint32_t& read) {
  read = 0;
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  std::size_t taken = std::min(port->ahead.size(), buffer.size());
  std::copy_n(port->ahead.begin(), taken, buffer.begin());
  port->ahead.erase(port->ahead.begin(), port->ahead.begin() + static_cast<std::ptrdiff_t>(taken));
  // With a byte in hand, only what is already queued joins it.
  const Deadline deadline =
      taken ? std::chrono::steady_clock::now() : After(std::chrono::milliseconds(port->read_ms));
  std::size_t count = 0;
  IoResult result = IoResult::kOk;
  if (taken < buffer.size()) result = port->io->Read(buffer.subspan(taken), deadline, count);
  read = static_cast<std::uint32_t>(taken + count);
  if (result != IoResult::kOk && taken > 0) return kFtOk;  // deliver what we hold
  return StatusOf(result);
}

FT_STATUS ComD2xxDriver::WaitForReceive(FT_HANDLE handle, std::uint32_t polls,
                                        std::uint32_t& rx_count) {
  rx_count = 0;
  Port* port = ports_.Find(handle);
  if (!port) return kFtInvalidHandle;
  if (port->ahead.empty()) {
    std::uint8_t byte = 0;
    std::size_t count = 0;
    IoResult result = port->io->Read({&byte, 1}, After(kStatusQueryCost * polls), count);
    if (result != IoResult::kOk) return StatusOf(result);
    if (count == 0) return kFtOk;
    port->ahead.push_back(byte);
  }
  auto queues = port->io->QueueCounts();
  rx_count = static_cast<std::uint32_t>(port->ahead.size()) + (queues ? queues->in : 0);
  return kFtOk;
}

}  // namespace orvo::win32
