#pragma once

#include <cstdint>
#include <vector>

#include "hid/hid_device.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// The HID bootloader path's values: the device, the image it is given and
// where the program and verify phases stand in it.
struct HidPath {
  CHidDevice m_hidDevice;
  std::vector<std::uint8_t> m_pImage;  // empty: no image
  std::int32_t m_nImageSize = 0;
  std::int16_t m_nHidWait = 0;
  // Under reply-driven pacing the wait for the bootloader ends by the clock,
  // at the moment its ticks would have run out; set once the wait has begun.
  bool m_bDetectTimed = false;
  std::uint32_t m_nDetectEndMs = 0;
  HidCursor m_programCursor;
  HidCursor m_verifyCursor;
};

// "Start" on the HID path: the bootloader present, or started through the
// unit's COM port.
void StartHid(COrvoFirmwareUpdaterDlg& dlg);
// One tick of the HID sequence: states 0 to 12, by number.
void StepHid(COrvoFirmwareUpdaterDlg& dlg);

// The states that start the bootloader through the unit's COM port
// (hid_com_start.cpp); states 4 to 12 are in hid_step.cpp.
void HidStateChoosePort(COrvoFirmwareUpdaterDlg& dlg);       // 0
void HidStateConnectUnit(COrvoFirmwareUpdaterDlg& dlg);      // 1
void HidStateEnableUnit(COrvoFirmwareUpdaterDlg& dlg);       // 2
void HidStateStartBootloader(COrvoFirmwareUpdaterDlg& dlg);  // 3

// Registers for device changes and looks for a bootloader plugged in.
void InitHidDiscovery(COrvoFirmwareUpdaterDlg& dlg);
// A bootloader is attached, and only one.
bool HidUsable(const COrvoFirmwareUpdaterDlg& dlg);
// No bootloader at "Start": the unit's application starts it over its COM port.
void StartHidBootloaderThroughComPort(COrvoFirmwareUpdaterDlg& dlg);
bool LoadHidImage(COrvoFirmwareUpdaterDlg& dlg, std::uint32_t start, std::uint32_t length);
bool HidProgramStep(COrvoFirmwareUpdaterDlg& dlg);
bool HidVerifyStep(COrvoFirmwareUpdaterDlg& dlg);

}  // namespace orvo
