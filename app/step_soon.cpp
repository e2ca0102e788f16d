#include "app/step_soon.h"

#include "app/orvo_firmware_updater_dlg.h"

namespace orvo {

void StepSoon(COrvoFirmwareUpdaterDlg& dlg) {
  // The serial paths step through the converter monitor of the step tick.
  if (dlg.m_options.pacing != Pacing::kFast || !dlg.m_bStepping || dlg.m_bSerialPath || dlg.ended())
    return;
  // A timer due now, not a posted event: a second request before it fires
  // replaces the first, so steps never pile up, and the dialog's end kills it.
  dlg.m_loop.SetTimer(kStepSoonTimerId, Duration::zero(), [&dlg] {
    dlg.m_loop.KillTimer(kStepSoonTimerId);
    if (dlg.m_bStepping && !dlg.m_bSerialPath && !dlg.ended()) dlg.OnTimer(kStepTimerId);
  });
}

}  // namespace orvo
