#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "comport/comport_dlg.h"
#include "package/row_image.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// The COM-port path's values: the port list, the selection dialog and the
// AN1094 rows.
struct ComPortPath {
  std::array<std::string, kMaxComPorts> m_abComPorts;
  std::uint8_t m_nComPortCount = 0;
  std::int32_t m_nComPort = -1;
  std::string m_strComPortName;  // the entry m_nComPort chose
  CComportDlg m_comportDlg;
  bool m_bWarnNoSelection = true;
  std::uint8_t m_nComRetries = 5;
  std::uint8_t m_nCmWrites = 0;
  std::uint16_t m_nWriteRow = 0;
  std::unique_ptr<RowImage> m_pRowImage;
  // Ticks whose row command write failed in a row.
  std::uint16_t m_nRowWriteFailures = 0;
};

// "Start" on the COM-port path: the port list, then the selection dialog.
void StartComPort(COrvoFirmwareUpdaterDlg& dlg);
// One tick of the COM port's states (23 to 31), from StepSerial.
void StepComPort(COrvoFirmwareUpdaterDlg& dlg);

void StateWatchComportDlg(COrvoFirmwareUpdaterDlg& dlg);  // 23
void StateConnectComPort(COrvoFirmwareUpdaterDlg& dlg);   // 24
void StateReadDeviceId(COrvoFirmwareUpdaterDlg& dlg);     // 25
void StateLoadRowImage(COrvoFirmwareUpdaterDlg& dlg);     // 26
void StateReadFirstRow(COrvoFirmwareUpdaterDlg& dlg);     // 27
void StateWriteRows(COrvoFirmwareUpdaterDlg& dlg);        // 28
void StateWriteConfig(COrvoFirmwareUpdaterDlg& dlg);      // 29
void StateVerifyRows(COrvoFirmwareUpdaterDlg& dlg);       // 30
void StateResetUnit(COrvoFirmwareUpdaterDlg& dlg);        // 31
// State 4 of StepSerial on the AN1094 chain: the row image and the retries.
void PrepareComBootloader(COrvoFirmwareUpdaterDlg& dlg);

bool EnumerateComPorts(COrvoFirmwareUpdaterDlg& dlg, std::array<std::string, kMaxComPorts>& ports,
                       std::uint8_t& count);
void ScanComPorts(COrvoFirmwareUpdaterDlg& dlg);
// ScanComPorts at "Start"; no port: the warning box, the session unarmed.
bool ScanComPortsForStart(COrvoFirmwareUpdaterDlg& dlg);
// Hides the main window and shows the selection dialog, freshly initialised.
void OpenComportDlg(COrvoFirmwareUpdaterDlg& dlg);
// The owner's polling of the open dialog, every tick: a chosen port moves to
// `chosen_state`, Try-Later or the close box to `given_up_state`, and the
// dialog ends.
void WatchComportDlg(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t chosen_state,
                     std::uint16_t given_up_state);
void RefreshComPortList(COrvoFirmwareUpdaterDlg& dlg);
void CloseComportDlg(COrvoFirmwareUpdaterDlg& dlg);
int ConnectUnitApp(COrvoFirmwareUpdaterDlg& dlg);
// The log text for a ConnectUnitApp code; empty for codes that log nothing.
std::string_view ConnectUnitAppMessage(int code);
bool ComWriteRowStep(COrvoFirmwareUpdaterDlg& dlg);
bool ComVerifyRowStep(COrvoFirmwareUpdaterDlg& dlg);
// Progress of the row steps: base + address / (End Address / span), at most 100.
std::uint16_t RowProgress(const COrvoFirmwareUpdaterDlg& dlg, std::uint32_t address,
                          std::uint32_t base, std::uint32_t span);

}  // namespace orvo
