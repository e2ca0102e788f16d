// The display's step function: states 13 to 20 of StepSerial.
#include "app/orvo_firmware_updater_dlg.h"

namespace orvo {

void StepDisplay(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link) {
  switch (dlg.m_nState) {
    case 13:
      StateDisplayWake(dlg, link);
      break;
    case 14:
      StateDisplayModel(dlg, link);
      break;
    case 15:
      StateDisplayImage(dlg);
      break;
    case 16:
      StateDisplayFlashSize(dlg, link);
      break;
    case 17:
      StateDisplayErase(dlg, link);
      break;
    case 18:
      StateDisplayProgram(dlg, link);
      break;
    case 19:
      StateDisplayValidate(dlg, link);
      break;
    case 20:
      StateDisplayComplete(dlg);
      break;
    default:
      break;
  }
}

}  // namespace orvo
