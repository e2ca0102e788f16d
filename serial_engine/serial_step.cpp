// The serial engine's step function and its main chain: states 0 and 4 to 12.
// States 1 to 3 and 21 to 22 are in app_states.cpp and nvm_update.cpp; the
// display (13 to 20) and COM-port (23 to 31) chains live with their paths
// (display/, comport/).
#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "base/format.h"
#include "bootloader/boot_frames.h"
#include "links/d2xx.h"
#include "links/serial_port.h"
#include "package/device_layout.h"
#include "package/path_table.h"
#include "package/write_rules.h"
#include "serial_engine/serial_messages.h"

namespace orvo {

namespace {
constexpr int kVersionAttempts = 10;
constexpr std::uint32_t kBootBaudRate = 19200;
// How long a fast version poll waits for its whole answer. A running
// bootloader answers at once from its receive loop, no flash work: the
// request and the reply (under 30 bytes with escapes, 16 ms at 19200 baud)
// plus a converter's 16 ms latency timer stay well inside it. A later answer
// is not lost: the next poll takes it, and what trails is dropped.
constexpr Duration kVersionPollWindow = std::chrono::milliseconds(100);
}  // namespace

void StepSerial(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  switch (dlg.m_nState) {
    case 0:
      StateOpenPackage(dlg);
      break;
    case 1:
      StateConnect(dlg, link);
      break;
    case 2:
      StateEnable(dlg, link);
      break;
    case 3:
      StateReboot(dlg, link);
      break;
    case 4:
      StateSetBaudRate(dlg, link);
      break;
    case 5:
      StateBootVersion(dlg, link);
      break;
    case 6:
      StateProcessorId(dlg, link);
      break;
    case 7:
      StateErase(dlg);
      break;
    case 8:
      StateProgram(dlg);
      break;
    case 9:
      StateVerify(dlg);
      break;
    case 10:
      StateRestart(dlg, link);
      break;
    case 11:
      StateComplete(dlg);
      break;
    case 12:
      StateEnd(dlg);
      break;
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
      StepDisplay(dlg, link);
      break;
    case 21:
      StateNvmUpdate(dlg, link);
      break;
    case 22:
      StateNvmEnd(dlg);
      break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
      StepComPort(dlg);
      break;
    default:
      break;  // chains this build does not carry, and states above 31
  }
}

bool ComPortConfigured(const COrvoFirmwareUpdaterDlg& dlg) {
  return dlg.m_links.m_serialPort.m_bConfigured;
}

void StateOpenPackage(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.OpenPackageFile()) {
    dlg.AppendLog(msg::kCannotOpenDataFile);
    dlg.m_nState = 12;
    return;
  }
  dlg.ReadHeader();
  dlg.AppendLog(msg::kReadDataFileHeader);
  dlg.ClosePackageFile();
  dlg.m_nState = 1;
}

void StateSetBaudRate(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  // Setting the rate is the host's own business; with fast pacing the wait
  // for the unit's reboot moves to the next state, which asks the
  // bootloader until it answers. The display's wake asks nothing in a
  // wait, so its wait stays here.
  std::uint16_t carried = 0;
  const std::uint8_t next = PathFor(dlg.m_header.m_nProtocol).states.baud_set;
  if (FastPacing(dlg) && (next == 5 || next == 25)) {
    carried = dlg.m_nWait;
    dlg.m_nWait = 0;
  }
  if (dlg.m_nWait != 0) {
    --dlg.m_nWait;
    return;
  }
  bool ok = false;
  const std::uint32_t boot_baud = dlg.m_options.boot_baud.value_or(kBootBaudRate);
  if (ComPortConfigured(dlg)) {
    ok = dlg.m_links.m_serialPort.ConfigurePort(next == 5 ? boot_baud : kBootBaudRate);
    if (!ok) {
      dlg.AppendLog(PathFor(dlg.m_header.m_nProtocol).bootloader == Bootloader::kAn1094
                        ? msg::kCannotResetBaudRateCom
                        : msg::kCannotResetBaudRate);
    }
  } else {
    D2xxDriver* d2xx = dlg.m_platform.d2xx();
    const CFTDIDevice* device = link < kDeviceSlots ? dlg.m_links.m_apDevices[link].get() : nullptr;
    ok = d2xx && device &&
         d2xx->FT_SetBaudRate(device->m_hDevice, next == 5 ? boot_baud : kBootBaudRate) == kFtOk;
    if (!ok) dlg.AppendLog(msg::kCannotResetBaudRate);
  }
  if (!ok) {
    dlg.m_nState = 12;
  } else {
    // The display chain (13), the AN1094 chain (25) or the bootloader's version (5).
    dlg.m_nState = PathFor(dlg.m_header.m_nProtocol).states.baud_set;
    if (dlg.m_nState == 25) PrepareComBootloader(dlg);
  }
  // State 25 counts its wait two at a time.
  dlg.m_nWait = static_cast<std::uint16_t>(100 + carried * (next == 25 ? 2 : 1));
}

namespace {

// Once a version reply is taken no more requests go out, so the answer to
// the last one still out begins at most one reply wait later and the rest
// come before it. The drop ends when the line has been quiet long enough;
// its bound lets that last answer in and leaves the quiet after it, which a
// bound of the reply wait alone cut off for a unit that answers at its end.
void DropTrailingVersions(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  const Duration quiet = TrailingQuiet(dlg);
  DropTrailingReplies(dlg, link, quiet, BootReplyWait() + quiet);
}

void TakeBootVersion(COrvoFirmwareUpdaterDlg& dlg, BootProtocol protocol,
                     const BoundedBuffer<100>& reply) {
  BootVersion version = ParseBootVersion(protocol, reply.span());
  dlg.AppendLog(Format(msg::kBootVersion, version.major, version.minor));
  dlg.m_nState = 6;
  if (RangeReachesBootBlock(dlg, version)) dlg.m_nState = 12;
}

}  // namespace

void StateBootVersion(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  const BootProtocol protocol = BootProtocolFor(dlg.m_header.m_nProtocol);
  const bool fast = FastPacing(dlg);
  switch (WaitTicks(dlg, 1, kVersionPollWindow)) {
    case WaitStep::kWaiting:
      return;
    case WaitStep::kPoll:
      // Fast pacing asks for the version while it waits, each ask a short
      // one; the first whole, checked answer ends the wait.
      if (protocol != BootProtocol::kNone) {
        NoteAsk(dlg);
        BoundedBuffer<100> reply;
        if (BootFramePoll(dlg, link, VersionRequestFrame(protocol), reply, kVersionPollWindow)) {
          DropTrailingVersions(dlg, link);
          dlg.m_nWait = 0;
          dlg.m_nProgress = 0;
          TakeBootVersion(dlg, protocol, reply);
          ClearIdleStep(dlg);
        }
      }
      return;
    case WaitStep::kOver:
      break;
  }
  dlg.m_nProgress = 0;
  if (protocol == BootProtocol::kNone) {
    dlg.AppendLog(Format(msg::kNoBootloaderRequests, static_cast<int>(dlg.m_header.m_nProtocol)));
    dlg.m_nState = 12;
    return;
  }
  const auto request = VersionRequestFrame(protocol);
  for (int attempt = 0; attempt < kVersionAttempts; ++attempt) {
    if (ComPortConfigured(dlg)) dlg.m_links.m_serialPort.PurgePort(true, false);
    if (fast) NoteAsk(dlg);
    BoundedBuffer<100> reply;
    if (BootFrameExchange(dlg, link, request, reply)) {
      // The answer taken may be a late one to an earlier poll or attempt.
      if (fast) DropTrailingVersions(dlg, link);
      TakeBootVersion(dlg, protocol, reply);
      return;
    }
    if (dlg.m_platform.stop().StopRequested()) return;
  }
  dlg.AppendLog(msg::kNoVersionReply);
  dlg.m_nState = 12;
}

// The range must stay clear of the boot block the bootloader reports; the
// erase would otherwise run into it.
bool RangeReachesBootBlock(COrvoFirmwareUpdaterDlg& dlg, const BootVersion& version) {
  if (!version.boot_block_known || version.boot_size == 0) return false;
  const MemoryArea boot{version.boot_start, version.boot_start + version.boot_size};
  if (!boot.Overlaps(dlg.m_header.m_nOffset, dlg.m_header.m_nEndAddress)) return false;
  dlg.AppendLog(Format(msg::kRangeInBootBlock, dlg.m_header.m_nOffset, dlg.m_header.m_nEndAddress,
                       boot.start, boot.end - 1));
  return true;
}

void StateProcessorId(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  const BootProtocol protocol = BootProtocolFor(dlg.m_header.m_nProtocol);
  BoundedBuffer<100> reply;
  if (!BootFrameExchange(dlg, link, DeviceIdRequestFrame(protocol), reply)) {
    dlg.AppendLog(msg::kNoProcessorIdReply);
    dlg.m_nState = 12;
    return;
  }
  ProcessorId processor = ParseProcessorId(protocol, reply.span());
  if (processor.id != dlg.m_header.m_nDeviceId) {
    dlg.AppendLog(msg::kProcessorIncorrect);
    dlg.m_nState = 12;
    return;
  }
  dlg.AppendLog(
      Format(msg::kProcessorFound, dlg.m_header.m_szProcessor.c_str(), processor.revision));
  dlg.m_nState = 7;
  dlg.m_boot.m_nCurrentAddress = dlg.m_header.m_nOffset;
  dlg.m_bEraseStarted = false;
  dlg.m_bProgramStarted = false;
  dlg.m_bVerifyStarted = false;
  dlg.AppendLog(msg::kErasing);
}

void StateErase(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.m_bEraseStarted) {
    dlg.m_bEraseStarted = true;
    dlg.m_bRestartTransfer = true;
    dlg.m_bTransferOk = 3;  // the erase phase survives two failed exchanges
    return;
  }
  if (!FlashEraseStep(dlg)) return;
  if (dlg.m_bTransferOk != 0) {
    dlg.AppendLog(msg::kErasingComplete);
    dlg.m_nState = 8;
  } else {
    dlg.AppendLog(msg::kErasingError);
    dlg.m_nState = 12;
  }
  dlg.m_bEraseStarted = false;
}

void StateProgram(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.m_bProgramStarted) {
    dlg.m_bProgramStarted = true;
    dlg.m_bRestartTransfer = true;
    dlg.m_bTransferOk = 1;
    dlg.AppendLog(msg::kProgramming);
    return;
  }
  if (!FlashProgramStep(dlg)) return;
  if (dlg.m_bTransferOk != 0) {
    dlg.AppendLog(msg::kProgrammingComplete);
    dlg.m_nState = IsPpUnit(dlg.m_header) ? 10 : 9;
  } else {
    dlg.AppendLog(msg::kProgrammingError);
    dlg.m_nState = 12;
  }
  dlg.m_bProgramStarted = false;
}

void StateVerify(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.m_bVerifyStarted) {
    dlg.m_bVerifyStarted = true;
    dlg.m_bRestartTransfer = true;
    dlg.m_bTransferOk = 1;
    dlg.AppendLog(msg::kVerifying);
    return;
  }
  if (!FlashVerifyStep(dlg)) return;
  if (dlg.m_bTransferOk != 0) {
    dlg.AppendLog(msg::kVerificationComplete);
    dlg.SetProgressPos(100);
    dlg.m_nState = 10;
  } else {
    dlg.AppendLog(msg::kVerificationError);
    dlg.m_nState = 12;
  }
}

void StateRestart(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  const auto request = RestartFrame(BootProtocolFor(dlg.m_header.m_nProtocol));
  BoundedBuffer<100> reply;
  if (BootFrameExchange(dlg, link, request, reply)) {
    // The bootloader is still listening: the unit must be restarted by hand.
    dlg.AppendLog(msg::kNeedRestart);
    dlg.m_nState = 11;
    return;
  }
  reply.clear();
  if (!BootFrameExchange(dlg, link, request, reply)) {
    dlg.AppendLog(msg::kRestartedDevice);
    dlg.m_nState = 11;
  } else {
    dlg.m_nState = 12;
  }
}

void StateComplete(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.AppendLog(msg::kUpdateComplete);
  dlg.EnableStart(false);
  dlg.SetOutcome(Outcome::kSucceeded);
  dlg.m_nState = 12;
}

void StateEnd(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_display.m_pImageFile.reset();
  dlg.ClosePackageFile();
  if (ComPortConfigured(dlg)) dlg.m_links.m_serialPort.ClosePort();
  dlg.m_platform.clock().Sleep(std::chrono::milliseconds(30));
  dlg.EnableStart(false);
  if (dlg.m_nOutcome == Outcome::kRunning) dlg.SetOutcome(Outcome::kFailed);
}

}  // namespace orvo
