// "Start" on the converter path: arms the update on the one ready converter,
// or explains why it cannot.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "doctor/no_unit_causes.h"

namespace orvo {

void StartConverter(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_bSerialPath = true;
  dlg.ClosePackageFile();  // state 0 opens it again
  dlg.m_serial.m_achUnitAddr = {'0', '1'};

  if (dlg.m_links.m_nSeenDeviceCount >= 2) {
    dlg.ShowBox(msg::kCaptionWarning, msg::kTwoOrMoreConverters, BoxIcon::kWarning);
    dlg.SetOutcome(Outcome::kRefused);
    return;
  }
  if (dlg.m_links.m_nSeenDeviceCount == 1 && dlg.m_links.m_nReadyDevice < kDeviceSlots) {
    dlg.m_nLinkIndex = dlg.m_links.m_nReadyDevice;
    dlg.m_nState = 0;
    dlg.m_bStepping = true;
    dlg.SetOutcome(Outcome::kRunning);
    return;
  }
  if (dlg.m_links.m_nSeenDeviceCount == 1) {
    dlg.m_links.m_nDeviceCount = 0;  // the monitor starts again from nothing
    dlg.EnableStart(false);
    AppendNoUnitCauses(dlg, {DeviceKind::kConverter});
    dlg.ShowBox(msg::kCaptionWarning, msg::kConverterNotReady, BoxIcon::kWarning);
    dlg.SetOutcome(Outcome::kRefused);
    return;
  }
  dlg.EnableStart(false);
  AppendNoUnitCauses(dlg, {DeviceKind::kConverter});
  dlg.ShowBox(msg::kCaptionWarning, msg::kNoConverter, BoxIcon::kWarning);
  dlg.SetOutcome(Outcome::kRefused);
}

}  // namespace orvo
