// States 23 to 27, 29 and 31 of the serial engine: the selection dialog, the
// connection to the unit's application over the chosen port, and the AN1094
// bootloader's id, first-row, configuration and reset exchanges.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "app/session_messages.h"
#include "base/format.h"
#include "comport/an1094_commands.h"
#include "comport/comport_messages.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

namespace {
using std::chrono::milliseconds;
constexpr std::uint32_t kIdReadTimeoutMs = 500;
constexpr std::uint32_t kAppRowReadTimeoutMs = 1000;
constexpr std::uint32_t kAppAckTimeoutMs = 500;
constexpr milliseconds kRowReadPause{200};
constexpr milliseconds kRowRetryPause{100};
constexpr milliseconds kConfigAckPause{40};
constexpr milliseconds kResetPause{100};
}  // namespace

void PrepareComBootloader(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.m_com.m_pRowImage) dlg.m_com.m_pRowImage = std::make_unique<RowImage>();
  InitRowImage(*dlg.m_com.m_pRowImage);
  dlg.AppendLog(msg::kReadingTargetDeviceId);
  dlg.m_com.m_nComRetries = 3;
}

void StateWatchComportDlg(COrvoFirmwareUpdaterDlg& dlg) {
  WatchComportDlg(dlg, 24, 12);
  if (dlg.m_nState == 23) MarkIdleStep(dlg);  // the user has not chosen yet
}

void StateConnectComPort(COrvoFirmwareUpdaterDlg& dlg) {
  const int code = ConnectUnitApp(dlg);
  if (const std::string_view message = ConnectUnitAppMessage(code); !message.empty()) {
    dlg.AppendLog(message);
  }
  switch (code) {
    case 3:
      if (dlg.m_com.m_nComRetries == 0) {
        dlg.m_nState = 12;
      } else {
        --dlg.m_com.m_nComRetries;
      }
      break;
    case 5:
      dlg.m_nState = 0;  // the port stays open
      break;
    default:
      // 2 and 4; and no port chosen: the dialog ended without one.
      dlg.m_nState = 12;
      break;
  }
}

namespace {

// Asks the bootloader for its id within `timeout_ms`; true (and on to state
// 26) when it is the package's.
bool ReadDeviceId(COrvoFirmwareUpdaterDlg& dlg, std::uint32_t timeout_ms) {
  dlg.m_links.m_serialPort.PurgePort(true, false);
  if (!ComPortConfigured(dlg)) return false;
  const std::uint8_t command = kAn1094ReadId;
  std::size_t written = 0;
  std::array<std::uint8_t, kAn1094IdReply> reply{};
  std::size_t count = 0;
  if (!dlg.m_links.m_serialPort.WritePort(std::span(&command, 1), written) || written != 1 ||
      !dlg.m_links.m_serialPort.ReadPort(reply, timeout_ms, count) || count != reply.size()) {
    return false;
  }
  const auto id = static_cast<std::uint16_t>(reply[0] + 256 * reply[1]);
  if (id != dlg.m_header.m_nDeviceId) return false;
  dlg.AppendLog(Format(msg::kFoundId, static_cast<unsigned>(id)));
  dlg.m_nState = 26;
  return true;
}

}  // namespace

void StateReadDeviceId(COrvoFirmwareUpdaterDlg& dlg) {
  switch (WaitTicks(dlg, 2, std::chrono::milliseconds(kIdReadTimeoutMs))) {
    case WaitStep::kWaiting:
      return;
    case WaitStep::kPoll:
      // Fast pacing asks for the id while it waits; a match ends the wait.
      if (ReadDeviceId(dlg, kIdReadTimeoutMs)) dlg.m_nWait = 0;
      return;
    case WaitStep::kOver:
      break;
  }
  if (ReadDeviceId(dlg, kIdReadTimeoutMs)) return;
  if (dlg.m_com.m_nComRetries != 0) {
    --dlg.m_com.m_nComRetries;
    return;
  }
  dlg.AppendLog(msg::kFailToGetDeviceId);
  dlg.m_nState = 12;
}

void StateLoadRowImage(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.OpenPackageFile()) {
    dlg.m_strLog += msg::kFileCannotOpen;
  } else {
    dlg.ReadHeader();
    int result = LoadRowImage(*dlg.m_com.m_pRowImage, *dlg.m_pPackageFile);
    dlg.ClosePackageFile();
    // A package cut short loads like a whole one: only its end record tells.
    const bool whole = dlg.OpenPackageFile();
    PackageHeader header;
    if (whole) ReadPackageHeader(*dlg.m_pPackageFile, header);
    if (result == kRowImageLoaded && (!whole || !BodyHasEndRecord(*dlg.m_pPackageFile))) {
      result = kRowImageBadType;
    }
    dlg.ClosePackageFile();
    if (result == kRowImageLoaded) {
      dlg.AppendLog(msg::kReadingFileDone);
      dlg.m_com.m_nComRetries = 3;
      dlg.m_nState = 27;
      return;
    }
    dlg.m_strLog +=
        result == kRowImageProtectedAddress ? msg::kFileInvalidAddress : msg::kFileInvalidType;
  }
  dlg.AppendLog(msg::kUpdateAborted);
  dlg.m_nState = 12;
}

void StateReadFirstRow(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_links.m_serialPort.PurgePort(true, false);
  if (!ComPortConfigured(dlg)) {
    dlg.AppendLog(msg::kErrInComPort);
    dlg.m_nState = 12;
    return;
  }
  const auto command = An1094RowCommand(kAn1094ReadRow, 0);
  std::size_t written = 0;
  std::array<std::uint8_t, kAn1094RowBytes> reply{};
  std::size_t count = 0;
  bool ok = dlg.m_links.m_serialPort.WritePort(command, written) && written == command.size();
  if (ok) {
    const std::uint32_t skipped_ms = PauseBeforeReplyMs(dlg, kRowReadPause);
    dlg.m_links.m_serialPort.ReadPort(reply, kAppRowReadTimeoutMs + skipped_ms, count);
    ok = count == reply.size();
  }
  if (!ok) {
    if (dlg.m_com.m_nComRetries != 0) {
      PauseBeforeRequest(dlg, kRowRetryPause);
      --dlg.m_com.m_nComRetries;
      return;
    }
    dlg.AppendLog(msg::kFailToReadPm);
    dlg.m_nState = 12;
    return;
  }
  // The unit's first two instructions (its jump into the bootloader) replace
  // the package's; the reply gives each instruction high byte first.
  const std::string words = Format("%02x%02x%02x00%02x%02x%02x00", reply[2], reply[1], reply[0],
                                   reply[5], reply[4], reply[3]);
  for (std::uint32_t i = 0; i < 4; ++i) {
    PutRowWord(*dlg.m_com.m_pRowImage, i * 2, std::string_view(words).substr(i * 4, 4));
  }
  PackRowImage(*dlg.m_com.m_pRowImage);
  dlg.AppendLog(msg::kComProgramming);
  dlg.m_bRestartTransfer = true;
  dlg.m_nState = 28;
}

void StateWriteConfig(COrvoFirmwareUpdaterDlg& dlg) {
  if (dlg.m_com.m_nCmWrites >= kAn1094ConfigRecords) {
    dlg.m_bTransferOk = 1;
    dlg.m_bRestartTransfer = true;
    dlg.m_nState = 30;  // the written rows are read back before the reset
    return;
  }
  std::size_t written = 0;
  if (dlg.m_com.m_nCmWrites == 0) {
    const std::array<std::uint8_t, 4> first = {kAn1094WriteConfig, kAn1094ConfigRecord[0],
                                               kAn1094ConfigRecord[1], kAn1094ConfigRecord[2]};
    dlg.m_links.m_serialPort.WritePort(first, written);
  } else {
    dlg.m_links.m_serialPort.WritePort(kAn1094ConfigRecord, written);
  }
  const std::uint32_t skipped_ms = PauseBeforeReplyMs(dlg, kConfigAckPause);
  std::array<std::uint8_t, 1> ack{};
  std::size_t count = 0;
  dlg.m_links.m_serialPort.ReadPort(ack, kAppAckTimeoutMs + skipped_ms, count);
  if (count == 1 && ack[0] == kAn1094Ack) {
    ++dlg.m_com.m_nCmWrites;
    // As after the last row: what trails the last acknowledgement would
    // otherwise be read as row data by the read-back.
    if (dlg.m_com.m_nCmWrites == kAn1094ConfigRecords) {
      DropWhatTrailsReply(dlg, kLinkComPort, kConfigAckPause);
    }
    return;
  }
  dlg.AppendLog(msg::kCmCommandError);
  dlg.m_nState = 12;
}

void StateResetUnit(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_links.m_serialPort.PurgePort(true, false);
  const std::uint8_t command = kAn1094Reset;
  std::size_t written = 0;
  dlg.m_links.m_serialPort.WritePort(std::span(&command, 1), written);
  dlg.m_platform.clock().Sleep(kResetPause);
  dlg.AppendLog(msg::kResetUnitDone);
  dlg.SetOutcome(Outcome::kSucceeded);
  dlg.m_nState = 12;
}

}  // namespace orvo
