#include "links/serial_port.h"

#include "app/session_messages.h"
#include "links/link_messages.h"
#include "links/serial_backend.h"

namespace orvo {
namespace {

constexpr std::uint16_t kFlowRtsCts = 0x0100;
constexpr std::uint16_t kFlowDtrDsr = 0x0200;
constexpr std::uint16_t kFlowXonXoff = 0x0400;

constexpr std::size_t kMaxCommandChars = 50;
constexpr int kSendAttempts = 5;
constexpr std::uint32_t kAttemptLimitMs = 200;
constexpr std::uint32_t kReplyWindowMs = 500;
// A port whose time-outs were never set would block a write for ever; this
// bounds it instead.
constexpr Duration kUnsetWriteBound = 10s;

}  // namespace

CSerialPort::CSerialPort() = default;
CSerialPort::~CSerialPort() = default;

void CSerialPort::Attach(SerialBackend* backend, Clock* clock, ErrorBox error_box) {
  backend_ = backend;
  clock_ = clock;
  error_box_ = std::move(error_box);
}

void CSerialPort::ShowError(std::string_view caption, std::string_view text) {
  if (error_box_) error_box_(caption, text);
}

bool CSerialPort::OpenPort(std::string_view name) {
  io_.reset();
  if (backend_) io_ = backend_->Open(name);
  m_bOpen = io_ != nullptr;
  return m_bOpen;
}

bool CSerialPort::ConfigurePort(std::uint32_t baud) {
  if (!io_ || !io_->GetSettings(settings_)) {
    ShowError(msg::kCaptionError, msg::kGetCommStateError);
    ClosePort();
    return false;
  }
  settings_.baud = baud;
  settings_.data_bits = 8;
  settings_.parity = SerialParity::kNone;
  settings_.stop_bits = SerialStopBits::kOne;
  settings_.flow = SerialFlow::kNone;
  settings_.dtr = false;
  settings_.rts = false;
  if (!io_->SetSettings(settings_)) {
    ShowError(msg::kCaptionError, msg::kSetCommStateError);
    ClosePort();
    return false;
  }
  m_bConfigured = true;
  return true;
}

bool CSerialPort::SetPortTimeouts() {
  if (!io_ || !io_->GetTimeouts(timeouts_)) return false;
  // Reads take their own deadline on every call and return at once with
  // what has arrived; only the write limit is kept by the port.
  timeouts_.write_multiplier_ms = 2;
  timeouts_.write_constant_ms = 50;
  if (!io_->SetTimeouts(timeouts_)) {
    ShowError(msg::kCaptionComPortError, msg::kSetCommTimeoutsFailed);
    ClosePort();
    return false;
  }
  return true;
}

bool CSerialPort::SetPortFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
  SerialSettings settings;
  if (!io_ || !io_->GetSettings(settings)) {
    ClosePort();
    return false;
  }
  settings.flow = SerialFlow::kNone;
  settings.dtr = false;
  settings.rts = false;
  if (mode == kFlowRtsCts) {
    settings.flow = SerialFlow::kRtsCts;
  } else if (mode == kFlowDtrDsr) {
    settings.flow = SerialFlow::kDtrDsr;
  } else if (mode == kFlowXonXoff) {
    settings.flow = SerialFlow::kXonXoff;
    settings.xon = xon;
    settings.xoff = xoff;
  }
  if (!io_->SetSettings(settings)) {
    ClosePort();
    return false;
  }
  return true;
}

bool CSerialPort::WritePort(std::span<const std::uint8_t> bytes, std::size_t& written) {
  written = 0;
  if (!io_) return false;
  Duration limit = std::chrono::milliseconds(
      std::uint64_t{timeouts_.write_multiplier_ms} * bytes.size() + timeouts_.write_constant_ms);
  if (limit == Duration::zero()) limit = kUnsetWriteBound;
  return io_->Write(bytes, limit, written);
}

bool CSerialPort::ReadPort(std::span<std::uint8_t> buffer, std::uint32_t timeout_ms,
                           std::size_t& count) {
  count = 0;
  if (!io_ || !clock_) return false;
  // Reading stops once no byte comes and more than `timeout_ms` has passed
  // on the millisecond clock since the start.
  const std::uint32_t start_ms = clock_->NowMs();
  const Duration end = std::chrono::milliseconds(std::uint64_t{start_ms} + timeout_ms + 1);
  while (count < buffer.size()) {
    Duration now = clock_->Now();
    std::size_t got = 0;
    if (!io_->Read(buffer.subspan(count), end > now ? end - now : Duration::zero(), got)) break;
    if (got == 0) {
      if (clock_->NowMs() - start_ms > timeout_ms) break;
      continue;
    }
    count += got;
  }
  return count > 0;
}

void CSerialPort::PurgePort(bool receive, bool transmit) {
  if (io_) io_->Purge(receive, transmit);
}

void CSerialPort::ClosePort() {
  io_.reset();
  m_bOpen = false;
  m_bConfigured = false;
}

bool CSerialPort::ComTextExchange(std::string_view command, std::uint8_t end_code_len,
                                  BoundedBuffer<100>& reply, Pacing pacing) {
  reply.clear();
  if (!clock_) return false;
  BoundedBuffer<kMaxCommandChars + 2> text;
  text.append(command.substr(0, kMaxCommandChars));
  text.push_back('\r');
  if (end_code_len == 2) text.push_back('\n');

  // Without the pause, bytes trailing a reply come after it was read rather
  // than within the reply window; fast pacing drops them before the command.
  if (pacing == Pacing::kFast) PurgePort(true, false);
  bool sent = false;
  for (int attempt = 0; attempt < kSendAttempts && !sent; ++attempt) {
    const std::uint32_t begin_ms = clock_->NowMs();
    sent = true;
    for (std::uint8_t byte : text.span()) {
      std::size_t written = 0;
      if (!WritePort(std::span(&byte, 1), written) ||
          clock_->NowMs() - begin_ms >= kAttemptLimitMs) {
        sent = false;
        break;
      }
    }
  }
  if (!sent) return false;

  std::uint32_t window_ms = kReplyWindowMs;
  if (pacing == Pacing::kFast) {
    window_ms += static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kTextReplyPause).count());
  } else {
    clock_->Sleep(kTextReplyPause);
  }
  // The reply ends at LF, or at CR when commands end in CR alone. Bytes past
  // the reply buffer are read and dropped so the line is still consumed.
  const std::uint32_t window_start_ms = clock_->NowMs();
  const Duration window_end =
      std::chrono::milliseconds(std::uint64_t{window_start_ms} + window_ms + 1);
  while (true) {
    std::uint8_t byte = 0;
    std::size_t got = 0;
    Duration now = clock_->Now();
    if (!io_ || !io_->Read(std::span(&byte, 1),
                           window_end > now ? window_end - now : Duration::zero(), got)) {
      break;
    }
    if (got == 0) {
      if (clock_->NowMs() - window_start_ms > window_ms) break;
      continue;
    }
    reply.push_back(byte);
    if (byte == '\n' || (byte == '\r' && end_code_len == 1)) break;
  }
  return true;
}

}  // namespace orvo
