// Finding and watching the HID bootloader, and "Start" on the HID path.
#include "app/orvo_firmware_updater_dlg.h"
#include "doctor/no_unit_causes.h"
#include "hid/hid_messages.h"

namespace orvo {

void COrvoFirmwareUpdaterDlg::InitHidDiscovery() {
  HidBackend* backend = m_platform.hid();
  if (!m_hidDevice.LoadSetupApi(backend)) return;
  // Changes may be reported from the platform's own thread; the session
  // handles them on the engine loop, between ticks.
  m_hidDevice.m_bNotifyRegistered = backend->Watch(
      [this](HidChange change) { m_loop.Post([this, change] { OnDeviceChange(change); }); });
  m_hidDevice.FindBootloader();
}

void COrvoFirmwareUpdaterDlg::OnDeviceChange(HidChange change) {
  if (m_bEnded) return;
  if (change == HidChange::kArrival) {
    if (m_hidDevice.FindBootloader() && m_bHidPath) AppendLog(msg::kHidDetected);
    return;
  }
  const bool was_present = m_hidDevice.m_nPresent != 0;
  m_hidDevice.FindBootloader();
  if (m_hidDevice.m_nPresent == 0 && was_present && m_bHidPath) AppendLog(msg::kHidRemoved);
}

void COrvoFirmwareUpdaterDlg::StartHidPath() {
  if (!m_hidDevice.FindBootloader()) {
    // A bootloader that is attached but cannot be opened says why.
    AppendNoUnitCauses(*this, {DeviceKind::kHidBootloader}, false);
    StartHidBootloaderThroughComPort();
    return;
  }
  // The package stays open: state 4 reads its records.
  EnableStart(false);
  m_nState = 4;
  m_bStepping = true;
  m_bHidPath = true;
  m_bSerialPath = false;
  SetOutcome(Outcome::kRunning);
}

void COrvoFirmwareUpdaterDlg::RestartStepTimer(Duration period) {
  m_nTimerId = m_loop.SetTimer(kStepTimerId, period, [this] { OnTimer(kStepTimerId); });
}

void COrvoFirmwareUpdaterDlg::StopStepTimer() {
  m_loop.KillTimer(kStepTimerId);
}

}  // namespace orvo
