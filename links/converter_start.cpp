// "Start" on the converter path: arms the update on the one ready converter,
// or explains why it cannot.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "doctor/no_unit_causes.h"

namespace orvo {

void COrvoFirmwareUpdaterDlg::StartConverterPath() {
  m_bSerialPath = true;
  ClosePackageFile();  // state 0 opens it again
  m_achUnitAddr = {'0', '1'};

  if (m_nSeenDeviceCount >= 2) {
    ShowBox(msg::kCaptionWarning, msg::kTwoOrMoreConverters, BoxIcon::kWarning);
    SetOutcome(Outcome::kRefused);
    return;
  }
  if (m_nSeenDeviceCount == 1 && m_nReadyDevice < kDeviceSlots) {
    m_nLinkIndex = m_nReadyDevice;
    m_nState = 0;
    m_bStepping = true;
    SetOutcome(Outcome::kRunning);
    return;
  }
  if (m_nSeenDeviceCount == 1) {
    m_nDeviceCount = 0;  // the monitor starts again from nothing
    EnableStart(false);
    AppendNoUnitCauses(*this, {DeviceKind::kConverter});
    ShowBox(msg::kCaptionWarning, msg::kConverterNotReady, BoxIcon::kWarning);
    SetOutcome(Outcome::kRefused);
    return;
  }
  EnableStart(false);
  AppendNoUnitCauses(*this, {DeviceKind::kConverter});
  ShowBox(msg::kCaptionWarning, msg::kNoConverter, BoxIcon::kWarning);
  SetOutcome(Outcome::kRefused);
}

}  // namespace orvo
