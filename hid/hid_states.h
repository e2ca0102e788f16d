#pragma once

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// The states of StepHid that start the bootloader through the unit's COM
// port (hid_com_start.cpp).
namespace hid_states {
void ChoosePort(COrvoFirmwareUpdaterDlg& dlg);       // 0
void ConnectUnit(COrvoFirmwareUpdaterDlg& dlg);      // 1
void EnableUnit(COrvoFirmwareUpdaterDlg& dlg);       // 2
void StartBootloader(COrvoFirmwareUpdaterDlg& dlg);  // 3
}  // namespace hid_states

}  // namespace orvo
