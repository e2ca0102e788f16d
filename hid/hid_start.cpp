// Finding and watching the HID bootloader, and "Start" on the HID path.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/step_soon.h"
#include "doctor/no_unit_causes.h"
#include "hid/hid_messages.h"

namespace orvo {

void InitHidDiscovery(COrvoFirmwareUpdaterDlg& dlg) {
  HidBackend* backend = dlg.m_platform.hid();
  if (!dlg.m_hid.m_hidDevice.LoadSetupApi(backend)) return;
  // Changes may be reported from the platform's own thread; the session
  // handles them on the engine loop, between ticks.
  dlg.m_hid.m_hidDevice.m_bNotifyRegistered = backend->Watch([&dlg](HidChange change) {
    dlg.m_loop.Post([&dlg, change] { dlg.OnDeviceChange(change); });
  });
  dlg.m_hid.m_hidDevice.FindBootloader();
}

bool HidUsable(const COrvoFirmwareUpdaterDlg& dlg) {
  return dlg.m_hid.m_hidDevice.m_bFound && dlg.m_hid.m_hidDevice.m_nPresent == 1;
}

void COrvoFirmwareUpdaterDlg::OnDeviceChange(HidChange change) {
  if (m_bEnded) return;
  if (change == HidChange::kArrival) {
    if (m_hid.m_hidDevice.FindBootloader() && m_bHidPath) AppendLog(msg::kHidDetected);
  } else {
    const bool was_present = m_hid.m_hidDevice.m_nPresent != 0;
    m_hid.m_hidDevice.FindBootloader();
    if (m_hid.m_hidDevice.m_nPresent == 0 && was_present && m_bHidPath) {
      AppendLog(msg::kHidRemoved);
    }
  }
  // Under reply-driven pacing a bootloader that came or went is acted on now.
  if (m_bHidPath) StepSoon(*this);
}

void StartHid(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.m_hid.m_hidDevice.FindBootloader()) {
    // A bootloader that is attached but cannot be opened says why.
    AppendNoUnitCauses(dlg, {DeviceKind::kHidBootloader}, false);
    StartHidBootloaderThroughComPort(dlg);
    return;
  }
  // The package stays open: state 4 reads its records.
  dlg.EnableStart(false);
  dlg.m_nState = 4;
  dlg.m_hid.m_bDetectTimed = false;
  dlg.m_bStepping = true;
  dlg.m_bHidPath = true;
  dlg.m_bSerialPath = false;
  dlg.SetOutcome(Outcome::kRunning);
}

}  // namespace orvo
