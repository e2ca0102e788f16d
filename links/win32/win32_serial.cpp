#include "links/win32/win32_serial.h"

#include "links/win32/comm_port.h"

namespace orvo::win32 {
namespace {

SerialParity ParityOf(BYTE parity) {
  switch (parity) {
    case ODDPARITY:
      return SerialParity::kOdd;
    case EVENPARITY:
      return SerialParity::kEven;
    case MARKPARITY:
      return SerialParity::kMark;
    case SPACEPARITY:
      return SerialParity::kSpace;
    default:
      return SerialParity::kNone;
  }
}

BYTE ParityCode(SerialParity parity) {
  switch (parity) {
    case SerialParity::kOdd:
      return ODDPARITY;
    case SerialParity::kEven:
      return EVENPARITY;
    case SerialParity::kMark:
      return MARKPARITY;
    case SerialParity::kSpace:
      return SPACEPARITY;
    case SerialParity::kNone:
      break;
  }
  return NOPARITY;
}

Deadline After(Duration d) {
  return std::chrono::steady_clock::now() + d;
}

class Win32SerialIo final : public SerialIo {
 public:
  explicit Win32SerialIo(std::unique_ptr<CommPort> port) : port_(std::move(port)) {}

  bool GetSettings(SerialSettings& settings) override {
    DCB dcb;
    if (!port_->GetState(dcb)) return false;
    settings.baud = dcb.BaudRate;
    settings.data_bits = dcb.ByteSize;
    settings.parity = ParityOf(dcb.Parity);
    settings.stop_bits = dcb.StopBits == TWOSTOPBITS ? SerialStopBits::kTwo : SerialStopBits::kOne;
    settings.flow = SerialFlow::kNone;
    if (dcb.fOutxCtsFlow) settings.flow = SerialFlow::kRtsCts;
    if (dcb.fOutxDsrFlow) settings.flow = SerialFlow::kDtrDsr;
    if (dcb.fOutX) settings.flow = SerialFlow::kXonXoff;
    settings.dtr = dcb.fDtrControl == DTR_CONTROL_ENABLE;
    settings.rts = dcb.fRtsControl == RTS_CONTROL_ENABLE;
    settings.xon = static_cast<std::uint8_t>(dcb.XonChar);
    settings.xoff = static_cast<std::uint8_t>(dcb.XoffChar);
    return true;
  }

  // The line settings as the COM port link wants them: binary, abort on
  // error, no parity check, no DSR sensitivity, no NUL stripping; the other
  // DCB fields keep what the port reported. XON/XOFF holds our output
  // (fOutX) and never sends XOFF of its own (fInX clear).
  bool SetSettings(const SerialSettings& settings) override {
    DCB dcb;
    if (!port_->GetState(dcb)) return false;
    dcb.BaudRate = settings.baud;
    dcb.ByteSize = settings.data_bits;
    dcb.Parity = ParityCode(settings.parity);
    dcb.StopBits = settings.stop_bits == SerialStopBits::kTwo ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fAbortOnError = TRUE;
    dcb.fParity = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fNull = FALSE;
    dcb.fInX = FALSE;
    dcb.fOutxCtsFlow = settings.flow == SerialFlow::kRtsCts;
    dcb.fOutxDsrFlow = settings.flow == SerialFlow::kDtrDsr;
    dcb.fOutX = settings.flow == SerialFlow::kXonXoff;
    dcb.fDtrControl = settings.flow == SerialFlow::kDtrDsr ? DTR_CONTROL_HANDSHAKE
                      : settings.dtr                       ? DTR_CONTROL_ENABLE
                                                           : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = settings.flow == SerialFlow::kRtsCts ? RTS_CONTROL_HANDSHAKE
                      : settings.rts                       ? RTS_CONTROL_ENABLE
                                                           : RTS_CONTROL_DISABLE;
    if (settings.flow == SerialFlow::kXonXoff) {
      dcb.XonChar = static_cast<char>(settings.xon);
      dcb.XoffChar = static_cast<char>(settings.xoff);
    }
    return port_->SetState(dcb);
  }

  // The port keeps the write limit; every call gets its own deadline from
  // it (CSerialPort), and reads take theirs per call.
  bool GetTimeouts(SerialTimeouts& timeouts) override {
    if (!port_->QueueCounts()) return false;
    timeouts = timeouts_;
    return true;
  }

  bool SetTimeouts(const SerialTimeouts& timeouts) override {
    if (!port_->QueueCounts()) return false;
    timeouts_ = timeouts;
    return true;
  }

  bool Write(std::span<const std::uint8_t> bytes, Duration timeout, std::size_t& written) override {
    return port_->Write(bytes, After(timeout), written) == IoResult::kOk;
  }

  bool Read(std::span<std::uint8_t> buffer, Duration timeout, std::size_t& count) override {
    return port_->Read(buffer, After(timeout), count) == IoResult::kOk;
  }

  void Purge(bool receive, bool transmit) override { port_->Purge(receive, transmit); }

 private:
  std::unique_ptr<CommPort> port_;
  SerialTimeouts timeouts_;
};

}  // namespace

std::unique_ptr<SerialIo> Win32SerialBackend::Open(std::string_view name) {
  auto port = CommPort::Open(name, stop_);
  if (!port) return nullptr;
  return std::make_unique<Win32SerialIo>(std::move(port));
}

}  // namespace orvo::win32
