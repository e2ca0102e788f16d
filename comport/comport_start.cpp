// "Start" on the COM port path, the port list and the selection dialog's
// events. The dialog is a model; opening, refreshing and ending it are View
// calls, and what follows its end runs when it ends.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "comport/comport_messages.h"
#include "comport/port_lister.h"
#include "doctor/no_unit_causes.h"

namespace orvo {

bool COrvoFirmwareUpdaterDlg::EnumerateComPorts(std::array<std::string, kMaxComPorts>& ports,
                                                std::uint8_t& count) {
  PortLister* lister = m_platform.ports();
  if (!lister) return true;  // a platform without a port list has no ports
  std::vector<std::string> names;
  std::string failure;
  if (!lister->ListPorts(names, failure)) {
    AppendLog(failure.empty() ? msg::kPortListFailed : std::string_view(failure));
    return false;
  }
  for (const std::string& name : names) {
    if (count >= kMaxComPorts) break;  // further ports are not listed
    ports[count++] = name;
  }
  return true;
}

void COrvoFirmwareUpdaterDlg::ScanComPorts() {
  m_nComPortCount = 0;
  std::uint8_t count = 0;
  if (EnumerateComPorts(m_abComPorts, count) && count != 0) m_nComPortCount = count;
}

void COrvoFirmwareUpdaterDlg::RefreshComPortList() {
  std::array<std::string, kMaxComPorts> fresh;
  std::uint8_t count = 0;
  if (!EnumerateComPorts(fresh, count)) return;
  const bool changed = fresh != m_abComPorts;
  m_abComPorts = fresh;
  if (count == m_nComPortCount && !changed && !m_comportDlg.m_astrEntries.empty()) return;
  // A changed list is rebuilt; an unchanged one is left alone so that the
  // user's selection survives.
  m_comportDlg.SetEntries({m_abComPorts.begin(), m_abComPorts.begin() + count});
  m_nComPortCount = count;
  if (m_comportDlg.m_bOpen) m_view.UpdateDialog(DialogId::kComPort, m_comportDlg.Snapshot());
}

bool COrvoFirmwareUpdaterDlg::ScanComPortsForStart() {
  ScanComPorts();
  if (m_nComPortCount != 0) return true;
  EnableStart(false);
  m_bSerialPath = true;
  AppendNoUnitCauses(*this, {DeviceKind::kSerialPort, DeviceKind::kConverter});
  ShowBox(msg::kCaptionWarning, msg::kNoUnitConnected, BoxIcon::kWarning);
  SetOutcome(Outcome::kRefused);
  return false;
}

void COrvoFirmwareUpdaterDlg::OpenComportDlg() {
  m_view.ShowMainWindow(false);
  m_comportDlg.OnInitDialog();
  m_comportDlg.m_bOpen = true;
  m_view.OpenDialog(DialogId::kComPort);
  m_view.UpdateDialog(DialogId::kComPort, m_comportDlg.Snapshot());
}

void COrvoFirmwareUpdaterDlg::StartComPortPath() {
  ClosePackageFile();
  m_nLinkIndex = kLinkComPort;
  if (!ScanComPortsForStart()) return;
  EnableStart(false);
  m_nState = 23;
  m_bSerialPath = true;
  m_bStepping = true;
  SetOutcome(Outcome::kRunning);
  OpenComportDlg();
}

void COrvoFirmwareUpdaterDlg::WatchComportDlg(std::uint16_t chosen_state,
                                              std::uint16_t given_up_state) {
  RefreshComPortList();
  switch (m_comportDlg.m_nStatus) {
    case CComportDlg::kConnect: {
      const auto index = static_cast<std::size_t>(m_comportDlg.m_nSelectedIndex);
      m_nComPort = m_comportDlg.m_nSelectedIndex;
      m_strComPortName = index < kMaxComPorts ? m_abComPorts[index] : std::string();
      m_nState = chosen_state;
      CloseComportDlg();
      break;
    }
    case CComportDlg::kTryLater:
    case CComportDlg::kClosed:
      m_nState = given_up_state;
      CloseComportDlg();
      break;
    case CComportDlg::kNoSelection:
      if (m_bWarnNoSelection) {
        ShowStepBox(msg::kCaptionWarning, msg::kSelectPortFirst, BoxIcon::kWarning);
        m_bWarnNoSelection = false;
      }
      break;
    default:
      break;
  }
}

void COrvoFirmwareUpdaterDlg::OnComportConnect(int selection) {
  if (m_comportDlg.m_bOpen) m_comportDlg.OnBnClickedConnect(selection);
}

void COrvoFirmwareUpdaterDlg::OnComportTryLater() {
  if (m_comportDlg.m_bOpen) m_comportDlg.OnBnClickedTryLater();
}

void COrvoFirmwareUpdaterDlg::OnComportClosed() {
  if (!m_comportDlg.m_bOpen) return;
  m_comportDlg.OnCancel();
  CloseComportDlg();  // the close box ends the dialog at once
}

void COrvoFirmwareUpdaterDlg::CloseComportDlg() {
  if (!m_comportDlg.m_bOpen) return;
  m_comportDlg.m_bOpen = false;
  const int result = m_comportDlg.CloseByStatus();
  m_view.EndDialog(DialogId::kComPort, result);
  OnComportDialogEnded(result);
}

void COrvoFirmwareUpdaterDlg::OnComportDialogEnded(int result) {
  // The HID path keeps the package open for its query state; a cancelled
  // dialog disarms the session before any state could close it.
  const bool hid_flow = !m_bSerialPath && m_bHidPath;
  EnableStart(false);
  if (result == kIdCancel) {
    m_bSerialPath = true;
    m_bStepping = false;
    if (hid_flow) ClosePackageFile();
    AppendLog(msg::kUpdateAbort);
    SetOutcome(Outcome::kAborted);
  }
  m_view.ShowMainWindow(true);
}

}  // namespace orvo
