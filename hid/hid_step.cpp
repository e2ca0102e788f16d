// The HID bootloader sequence: states 4 to 12 of StepHid (query, erase,
// program, verify, reset and the two end states). States 0 to 3 start the
// bootloader through the unit's COM port (hid_com_start.cpp).
#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "app/session_messages.h"
#include "app/step_soon.h"
#include "hid/hid_messages.h"
#include "hid/hid_reply.h"
#include "hid/hid_reports.h"

namespace orvo {

namespace {

constexpr std::int16_t kDetectTicks = 20;
constexpr std::int16_t kEraseConfirmTicks = 2;
constexpr std::uint32_t kEraseLimitMs = 20000;
constexpr int kProgressErasing = 5;
constexpr int kProgressErased = 25;
constexpr int kProgressDone = 100;

std::uint32_t TicksMs(int ticks) {
  return static_cast<std::uint32_t>(
      ticks * std::chrono::duration_cast<std::chrono::milliseconds>(kStepPeriod).count());
}

void CyclePower(COrvoFirmwareUpdaterDlg& d) {
  d.ShowStepBox(msg::kCaptionUserAction, msg::kHidCyclePowerBox, BoxIcon::kWarning);
  d.AppendLog(msg::kHidCyclePowerLog);
  ++d.m_hid.m_nHidWait;
  d.m_nState = 12;
}

// The wait for the bootloader under reply-driven pacing: its arrival steps
// the sequence at once, and the wait ends by the clock at the moment the
// ticks below would have ended it.
void DetectByClock(COrvoFirmwareUpdaterDlg& d) {
  HidPath& h = d.m_hid;
  const std::uint32_t now = d.m_platform.clock().NowMs();
  if (h.m_nHidWait == 0) {
    d.AppendLog(msg::kHidDetecting);
    h.m_nHidWait = 1;
    h.m_bDetectTimed = true;
    h.m_nDetectEndMs = now + TicksMs(kDetectTicks);
    return;
  }
  if (h.m_nHidWait >= kDetectTicks) {
    CyclePower(d);
    return;
  }
  if (!h.m_bDetectTimed) {
    h.m_bDetectTimed = true;
    h.m_nDetectEndMs = now + TicksMs(kDetectTicks - h.m_nHidWait);
    return;
  }
  if (static_cast<std::int32_t>(now - h.m_nDetectEndMs) < 0) return;
  h.m_nHidWait = kDetectTicks;
  CyclePower(d);
}

void Detect(COrvoFirmwareUpdaterDlg& d) {
  if (FastPacing(d)) {
    DetectByClock(d);
    return;
  }
  if (d.m_hid.m_nHidWait == 0) {
    d.AppendLog(msg::kHidDetecting);
    d.m_hid.m_nHidWait = 1;
  } else if (d.m_hid.m_nHidWait < kDetectTicks) {
    ++d.m_hid.m_nHidWait;
  } else {
    CyclePower(d);
  }
}

std::string_view QueryAndLoad(COrvoFirmwareUpdaterDlg& d) {
  CHidDevice& hid = d.m_hid.m_hidDevice;
  if (!hid.OpenHandles()) return msg::kHidCannotCreateHandles;
  const HidReport query = HidCommandReport(kHidQuery);
  if (!hid.WriteReport(query)) return msg::kHidWriteError;
  HidReport reply{};
  if (!ReadHidReplyTo(hid, query, reply)) return msg::kHidReadError;
  hid.StoreMemoryRegions(reply);
  if (reply[kHidFamilyByte] != kHidFamilyCode) return msg::kHidFamilyWrong;
  const MemoryRegion& region = hid.m_regions[0];
  const std::uint32_t offset = d.m_header.m_nOffset;
  const std::uint32_t end = d.m_header.m_nEndAddress;
  if (offset < region.address || end > region.address + region.size) return msg::kHidRangeError;
  if (!LoadHidImage(d, offset, end - offset)) return msg::kHidFileError;
  return msg::kHidFamilyOk;
}

void HidStateQuery(COrvoFirmwareUpdaterDlg& d) {
  if (!HidUsable(d)) {
    Detect(d);
    return;
  }
  const std::string_view message = QueryAndLoad(d);
  d.AppendLog(message);
  d.m_nState = message == msg::kHidFamilyOk ? 5 : 10;
}

// The bootloader is gone: every state from 5 on ends the update.
bool Removed(COrvoFirmwareUpdaterDlg& d) {
  if (HidUsable(d)) return false;
  d.AppendLog(msg::kHidDeviceRemoved);
  d.m_nState = 10;
  return true;
}

void HidStateErase(COrvoFirmwareUpdaterDlg& d) {
  if (Removed(d)) return;
  if (!d.m_hid.m_hidDevice.WriteReport(HidEraseReport(d.m_header.m_nEndAddress))) {
    d.AppendLog(msg::kHidEraseSendError);
    d.m_nState = 10;
    return;
  }
  d.m_hid.m_hidDevice.m_clkEraseStart = d.m_platform.clock().NowMs();
  d.AppendLog(msg::kHidErasing);
  d.SetProgressPos(kProgressErasing);
  d.m_hid.m_nHidWait = kEraseConfirmTicks;
  d.m_nState = 6;
}

void HidStateWaitForErase(COrvoFirmwareUpdaterDlg& d) {
  if (Removed(d)) return;
  // The bootloader takes the confirmation query only once its erase is done.
  // Under reply-driven pacing the query goes at once and its reply is the
  // end of the erase; exactly, two ticks pass before each query.
  const bool query_now = FastPacing(d);
  if (d.m_hid.m_nHidWait > 0 || query_now) {
    if (d.m_platform.clock().NowMs() - d.m_hid.m_hidDevice.m_clkEraseStart >= kEraseLimitMs) {
      d.AppendLog(msg::kHidEraseTimeout);
      d.m_nState = 10;
      return;
    }
    if (!query_now) {
      --d.m_hid.m_nHidWait;
      return;
    }
  }
  d.m_hid.m_nHidWait = kEraseConfirmTicks;
  const HidReport query = HidCommandReport(kHidQuery);
  HidReport reply{};
  if (d.m_hid.m_hidDevice.WriteReport(query) && ReadHidReplyTo(d.m_hid.m_hidDevice, query, reply)) {
    d.AppendLog(msg::kHidEraseFinished);
    d.SetProgressPos(kProgressErased);
    d.m_bProgramStarted = false;
    d.m_nState = 7;
  }
}

void HidStateProgram(COrvoFirmwareUpdaterDlg& d) {
  if (Removed(d)) return;
  if (!d.m_bProgramStarted) {
    d.m_bProgramStarted = true;
    d.m_bRestartTransfer = true;
    d.m_bTransferOk = 1;
    d.AppendLog(msg::kHidProgramming);
    d.RestartStepTimer(kFastStepPeriod);
    return;
  }
  if (!HidProgramStep(d)) return;
  if (d.m_bTransferOk) {
    d.AppendLog(msg::kHidProgrammingComplete);
    d.m_bVerifyStarted = false;
    d.m_nState = 8;
  } else {
    d.AppendLog(msg::kHidProgrammingError);
    d.m_nState = 10;
  }
  d.m_bProgramStarted = false;
}

void HidStateVerify(COrvoFirmwareUpdaterDlg& d) {
  if (Removed(d)) return;
  if (!d.m_bVerifyStarted) {
    d.m_bVerifyStarted = true;
    d.m_bRestartTransfer = true;
    d.m_bTransferOk = 1;
    d.AppendLog(msg::kHidVerifying);
    return;
  }
  if (!HidVerifyStep(d)) return;
  if (d.m_bTransferOk) {
    d.AppendLog(msg::kHidVerificationComplete);
    d.SetProgressPos(kProgressDone);
    d.m_nState = 9;
  } else {
    d.AppendLog(msg::kHidVerificationError);
    d.m_nState = 10;
  }
  d.RestartStepTimer(kStepPeriod);
}

void HidStateReset(COrvoFirmwareUpdaterDlg& d) {
  if (!HidUsable(d)) {
    d.AppendLog(msg::kHidRemovedNoReset);
    d.m_nState = 10;
    return;
  }
  if (!d.m_hid.m_hidDevice.WriteReport(HidCommandReport(kHidReset))) return;  // again next tick
  d.m_hid.m_hidDevice.CloseHandles();
  d.ClosePackageFile();
  d.m_bSerialPath = true;
  d.m_bStepping = false;
  d.ShowStepBox(msg::kCaptionUserAction, msg::kHidUpdateCompleteBox, BoxIcon::kInformation);
  d.AppendLog(msg::kHidUpdateComplete);
  d.SetOutcome(Outcome::kSucceeded);
}

void HidStateEnd(COrvoFirmwareUpdaterDlg& d, bool abort) {
  d.m_bStepping = false;
  d.ClosePackageFile();
  d.m_hid.m_hidDevice.CloseHandles();
  d.m_hid.m_pImage.clear();
  d.EnableStart(false);
  if (d.outcome() == Outcome::kRunning) d.SetOutcome(Outcome::kFailed);
  if (abort) d.ShowStepBox(msg::kCaptionUserAction, msg::kHidUpdateAbortBox, BoxIcon::kWarning);
}

// Where the sequence stands: a step that changes it has made progress.
struct HidProgress {
  std::uint16_t state;
  bool program_started;
  bool verify_started;
  bool restart;
  std::int32_t program_left;
  std::int32_t verify_left;
  bool operator==(const HidProgress&) const = default;
};

HidProgress ProgressOf(const COrvoFirmwareUpdaterDlg& d) {
  return {d.m_nState,
          d.m_bProgramStarted,
          d.m_bVerifyStarted,
          d.m_bRestartTransfer,
          d.m_hid.m_programCursor.remaining,
          d.m_hid.m_verifyCursor.remaining};
}

void RunState(COrvoFirmwareUpdaterDlg& dlg) {
  switch (dlg.m_nState) {
    case 0:
      HidStateChoosePort(dlg);
      break;
    case 1:
      HidStateConnectUnit(dlg);
      break;
    case 2:
      HidStateEnableUnit(dlg);
      break;
    case 3:
      HidStateStartBootloader(dlg);
      break;
    case 4:
      HidStateQuery(dlg);
      break;
    case 5:
      HidStateErase(dlg);
      break;
    case 6:
      HidStateWaitForErase(dlg);
      break;
    case 7:
      HidStateProgram(dlg);
      break;
    case 8:
      HidStateVerify(dlg);
      break;
    case 9:
      HidStateReset(dlg);
      break;
    case 10:
      HidStateEnd(dlg, true);
      break;
    case 12:
      HidStateEnd(dlg, false);
      break;
    default:
      break;  // 11 and above 12: nothing
  }
}

}  // namespace

void StepHid(COrvoFirmwareUpdaterDlg& dlg) {
  const HidProgress before = ProgressOf(dlg);
  RunState(dlg);
  // The wait for the bootloader starts afresh on each entry into state 4.
  if (dlg.m_nState == 4 && before.state != 4) dlg.m_hid.m_bDetectTimed = false;
  // A step that moved the sequence on is followed at once by the next one:
  // each report was taken (or answered) before the step returned. A step that
  // waits, or must try again, is stepped by the tick or a device change.
  if (!(ProgressOf(dlg) == before)) StepSoon(dlg);
}

}  // namespace orvo
