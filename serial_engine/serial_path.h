#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/bounded_buffer.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;
struct BootVersion;

// The serial engine's own values: the unit's address on its bus and the
// NVM settings update's count.
struct SerialPath {
  std::array<char, 2> m_achUnitAddr{'0', '1'};
  std::int32_t m_nNvmCount = 0;
  std::int32_t m_nNvmLeft = 0;
  bool m_bNvmLineSkipped = false;
};

// "Start" on the converter path: arms the update on the one ready converter,
// or explains why it cannot.
void StartConverter(COrvoFirmwareUpdaterDlg& dlg);
// One tick of every serial path (converter and COM port): the state number
// picks the state; 13 to 20 are the display's, 23 to 31 the COM port's.
void StepSerial(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);

// The states of StepSerial kept here, by number.
void StateOpenPackage(COrvoFirmwareUpdaterDlg& dlg);                      // 0
void StateConnect(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);      // 1
void StateEnable(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);       // 2
void StateReboot(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);       // 3
void StateSetBaudRate(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);  // 4
void StateBootVersion(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);  // 5
void StateProcessorId(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);  // 6
void StateErase(COrvoFirmwareUpdaterDlg& dlg);                            // 7
void StateProgram(COrvoFirmwareUpdaterDlg& dlg);                          // 8
void StateVerify(COrvoFirmwareUpdaterDlg& dlg);                           // 9
void StateRestart(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);      // 10
void StateComplete(COrvoFirmwareUpdaterDlg& dlg);                         // 11
void StateEnd(COrvoFirmwareUpdaterDlg& dlg);                              // 12
void StateNvmUpdate(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link);    // 21
void StateNvmEnd(COrvoFirmwareUpdaterDlg& dlg);                           // 22

// Sends an application command template over the link (end code added).
bool SendAppCommand(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t link, std::string_view command,
                    BoundedBuffer<100>& reply);
bool ComPortConfigured(const COrvoFirmwareUpdaterDlg& dlg);
// Logs and returns true when the package's range reaches the boot block
// the bootloader's version reply reports.
bool RangeReachesBootBlock(COrvoFirmwareUpdaterDlg& dlg, const BootVersion& version);

}  // namespace orvo
