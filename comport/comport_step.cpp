// The COM port's step function: states 23 to 31 of StepSerial.
#include "app/orvo_firmware_updater_dlg.h"

namespace orvo {

void StepComPort(COrvoFirmwareUpdaterDlg& dlg) {
  switch (dlg.m_nState) {
    case 23:
      StateWatchComportDlg(dlg);
      break;
    case 24:
      StateConnectComPort(dlg);
      break;
    case 25:
      StateReadDeviceId(dlg);
      break;
    case 26:
      StateLoadRowImage(dlg);
      break;
    case 27:
      StateReadFirstRow(dlg);
      break;
    case 28:
      StateWriteRows(dlg);
      break;
    case 29:
      StateWriteConfig(dlg);
      break;
    case 30:
      StateVerifyRows(dlg);
      break;
    case 31:
      StateResetUnit(dlg);
      break;
    default:
      break;
  }
}

}  // namespace orvo
