// States 23 to 27, 29 and 31 of the serial engine: the selection dialog, the
// connection to the unit's application over the chosen port, and the AN1094
// bootloader's id, first-row, configuration and reset exchanges.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "base/format.h"
#include "comport/an1094_commands.h"
#include "comport/comport_messages.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

namespace {
using std::chrono::milliseconds;
constexpr std::uint32_t kIdReadTimeoutMs = 500;
constexpr std::uint32_t kRowReadTimeoutMs = 1000;
constexpr std::uint32_t kAckTimeoutMs = 500;
constexpr milliseconds kRowReadPause{200};
constexpr milliseconds kRowRetryPause{100};
constexpr milliseconds kConfigAckPause{40};
constexpr milliseconds kResetPause{100};
}  // namespace

void COrvoFirmwareUpdaterDlg::PrepareComBootloader() {
  if (!m_pRowImage) m_pRowImage = std::make_unique<RowImage>();
  InitRowImage(*m_pRowImage);
  AppendLog(msg::kReadingTargetDeviceId);
  m_nComRetries = 3;
}

void COrvoFirmwareUpdaterDlg::StateWatchComportDlg() {
  WatchComportDlg(24, 12);
}

void COrvoFirmwareUpdaterDlg::StateConnectComPort() {
  const int code = ConnectUnitApp();
  if (const std::string_view message = ConnectUnitAppMessage(code); !message.empty()) {
    AppendLog(message);
  }
  switch (code) {
    case 3:
      if (m_nComRetries == 0) {
        m_nState = 12;
      } else {
        --m_nComRetries;
      }
      break;
    case 5:
      m_nState = 0;  // the port stays open
      break;
    default:
      // 2 and 4; and no port chosen: the dialog ended without one.
      m_nState = 12;
      break;
  }
}

void COrvoFirmwareUpdaterDlg::StateReadDeviceId() {
  if (m_nWait >= 2) {
    m_nWait -= 2;
    return;
  }
  m_serialPort.PurgePort(true, false);
  if (ComPortConfigured()) {
    const std::uint8_t command = kAn1094ReadId;
    std::size_t written = 0;
    std::array<std::uint8_t, kAn1094IdReply> reply{};
    std::size_t count = 0;
    if (m_serialPort.WritePort(std::span(&command, 1), written) && written == 1 &&
        m_serialPort.ReadPort(reply, kIdReadTimeoutMs, count) && count == reply.size()) {
      const auto id = static_cast<std::uint16_t>(reply[0] + 256 * reply[1]);
      if (id == m_header.m_nDeviceId) {
        AppendLog(Format(msg::kFoundId, static_cast<unsigned>(id)));
        m_nState = 26;
        return;
      }
    }
  }
  if (m_nComRetries != 0) {
    --m_nComRetries;
    return;
  }
  AppendLog(msg::kFailToGetDeviceId);
  m_nState = 12;
}

void COrvoFirmwareUpdaterDlg::StateLoadRowImage() {
  if (!OpenPackageFile()) {
    m_strLog += msg::kFileCannotOpen;
  } else {
    ReadHeader();
    int result = LoadRowImage(*m_pRowImage, *m_pPackageFile);
    ClosePackageFile();
    // A package cut short loads like a whole one: only its end record tells.
    const bool whole = OpenPackageFile();
    PackageHeader header;
    if (whole) ReadPackageHeader(*m_pPackageFile, header);
    if (result == kRowImageLoaded && (!whole || !BodyHasEndRecord(*m_pPackageFile))) {
      result = kRowImageBadType;
    }
    ClosePackageFile();
    if (result == kRowImageLoaded) {
      AppendLog(msg::kReadingFileDone);
      m_nComRetries = 3;
      m_nState = 27;
      return;
    }
    m_strLog +=
        result == kRowImageProtectedAddress ? msg::kFileInvalidAddress : msg::kFileInvalidType;
  }
  AppendLog(msg::kUpdateAborted);
  m_nState = 12;
}

void COrvoFirmwareUpdaterDlg::StateReadFirstRow() {
  m_serialPort.PurgePort(true, false);
  if (!ComPortConfigured()) {
    AppendLog(msg::kErrInComPort);
    m_nState = 12;
    return;
  }
  const auto command = An1094RowCommand(kAn1094ReadRow, 0);
  std::size_t written = 0;
  std::array<std::uint8_t, kAn1094RowBytes> reply{};
  std::size_t count = 0;
  bool ok = m_serialPort.WritePort(command, written) && written == command.size();
  if (ok) {
    m_platform.clock().Sleep(kRowReadPause);
    m_serialPort.ReadPort(reply, kRowReadTimeoutMs, count);
    ok = count == reply.size();
  }
  if (!ok) {
    if (m_nComRetries != 0) {
      m_platform.clock().Sleep(kRowRetryPause);
      --m_nComRetries;
      return;
    }
    AppendLog(msg::kFailToReadPm);
    m_nState = 12;
    return;
  }
  // The unit's first two instructions (its jump into the bootloader) replace
  // the package's; the reply gives each instruction high byte first.
  const std::string words = Format("%02x%02x%02x00%02x%02x%02x00", reply[2], reply[1], reply[0],
                                   reply[5], reply[4], reply[3]);
  for (std::uint32_t i = 0; i < 4; ++i) {
    PutRowWord(*m_pRowImage, i * 2, std::string_view(words).substr(i * 4, 4));
  }
  PackRowImage(*m_pRowImage);
  AppendLog(msg::kComProgramming);
  m_bRestartTransfer = true;
  m_nState = 28;
}

void COrvoFirmwareUpdaterDlg::StateWriteConfig() {
  if (m_nCmWrites >= kAn1094ConfigRecords) {
    m_bTransferOk = 1;
    m_bRestartTransfer = true;
    m_nState = 30;  // the written rows are read back before the reset
    return;
  }
  std::size_t written = 0;
  if (m_nCmWrites == 0) {
    const std::array<std::uint8_t, 4> first = {kAn1094WriteConfig, kAn1094ConfigRecord[0],
                                               kAn1094ConfigRecord[1], kAn1094ConfigRecord[2]};
    m_serialPort.WritePort(first, written);
  } else {
    m_serialPort.WritePort(kAn1094ConfigRecord, written);
  }
  m_platform.clock().Sleep(kConfigAckPause);
  std::array<std::uint8_t, 1> ack{};
  std::size_t count = 0;
  m_serialPort.ReadPort(ack, kAckTimeoutMs, count);
  if (count == 1 && ack[0] == kAn1094Ack) {
    ++m_nCmWrites;
    return;
  }
  AppendLog(msg::kCmCommandError);
  m_nState = 12;
}

void COrvoFirmwareUpdaterDlg::StateResetUnit() {
  m_serialPort.PurgePort(true, false);
  const std::uint8_t command = kAn1094Reset;
  std::size_t written = 0;
  m_serialPort.WritePort(std::span(&command, 1), written);
  m_platform.clock().Sleep(kResetPause);
  AppendLog(msg::kResetUnitDone);
  SetOutcome(Outcome::kSucceeded);
  m_nState = 12;
}

}  // namespace orvo
