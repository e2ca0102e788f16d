// "Start" on the COM port path, the port list and the selection dialog's
// events. The dialog is a model; opening, refreshing and ending it are View
// calls, and what follows its end runs when it ends.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "comport/comport_messages.h"
#include "comport/port_lister.h"
#include "doctor/no_unit_causes.h"

namespace orvo {

bool EnumerateComPorts(COrvoFirmwareUpdaterDlg& dlg, std::array<std::string, kMaxComPorts>& ports,
                       std::uint8_t& count) {
  PortLister* lister = dlg.m_platform.ports();
  if (!lister) return true;  // a platform without a port list has no ports
  std::vector<std::string> names;
  std::string failure;
  if (!lister->ListPorts(names, failure)) {
    dlg.AppendLog(failure.empty() ? msg::kPortListFailed : std::string_view(failure));
    return false;
  }
  for (const std::string& name : names) {
    if (count >= kMaxComPorts) break;  // further ports are not listed
    ports[count++] = name;
  }
  return true;
}

void ScanComPorts(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_com.m_nComPortCount = 0;
  std::uint8_t count = 0;
  if (EnumerateComPorts(dlg, dlg.m_com.m_abComPorts, count) && count != 0)
    dlg.m_com.m_nComPortCount = count;
}

void RefreshComPortList(COrvoFirmwareUpdaterDlg& dlg) {
  std::array<std::string, kMaxComPorts> fresh;
  std::uint8_t count = 0;
  if (!EnumerateComPorts(dlg, fresh, count)) return;
  const bool changed = fresh != dlg.m_com.m_abComPorts;
  dlg.m_com.m_abComPorts = fresh;
  if (count == dlg.m_com.m_nComPortCount && !changed &&
      !dlg.m_com.m_comportDlg.m_astrEntries.empty())
    return;
  // A changed list is rebuilt; an unchanged one is left alone so that the
  // user's selection survives.
  dlg.m_com.m_comportDlg.SetEntries(
      {dlg.m_com.m_abComPorts.begin(), dlg.m_com.m_abComPorts.begin() + count});
  dlg.m_com.m_nComPortCount = count;
  if (dlg.m_com.m_comportDlg.m_bOpen)
    dlg.m_view.UpdateDialog(DialogId::kComPort, dlg.m_com.m_comportDlg.Snapshot());
}

bool ScanComPortsForStart(COrvoFirmwareUpdaterDlg& dlg) {
  ScanComPorts(dlg);
  if (dlg.m_com.m_nComPortCount != 0) return true;
  dlg.EnableStart(false);
  dlg.m_bSerialPath = true;
  AppendNoUnitCauses(dlg, {DeviceKind::kSerialPort, DeviceKind::kConverter});
  dlg.ShowBox(msg::kCaptionWarning, msg::kNoUnitConnected, BoxIcon::kWarning);
  dlg.SetOutcome(Outcome::kRefused);
  return false;
}

void OpenComportDlg(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_view.ShowMainWindow(false);
  dlg.m_com.m_comportDlg.OnInitDialog();
  dlg.m_com.m_comportDlg.m_bOpen = true;
  dlg.m_view.OpenDialog(DialogId::kComPort);
  dlg.m_view.UpdateDialog(DialogId::kComPort, dlg.m_com.m_comportDlg.Snapshot());
}

void StartComPort(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.ClosePackageFile();
  dlg.m_nLinkIndex = kLinkComPort;
  if (!ScanComPortsForStart(dlg)) return;
  dlg.EnableStart(false);
  dlg.m_nState = 23;
  dlg.m_bSerialPath = true;
  dlg.m_bStepping = true;
  dlg.SetOutcome(Outcome::kRunning);
  OpenComportDlg(dlg);
}

void WatchComportDlg(COrvoFirmwareUpdaterDlg& dlg, std::uint16_t chosen_state,
                     std::uint16_t given_up_state) {
  RefreshComPortList(dlg);
  switch (dlg.m_com.m_comportDlg.m_nStatus) {
    case CComportDlg::kConnect: {
      const auto index = static_cast<std::size_t>(dlg.m_com.m_comportDlg.m_nSelectedIndex);
      dlg.m_com.m_nComPort = dlg.m_com.m_comportDlg.m_nSelectedIndex;
      dlg.m_com.m_strComPortName =
          index < kMaxComPorts ? dlg.m_com.m_abComPorts[index] : std::string();
      dlg.m_nState = chosen_state;
      CloseComportDlg(dlg);
      break;
    }
    case CComportDlg::kTryLater:
    case CComportDlg::kClosed:
      dlg.m_nState = given_up_state;
      CloseComportDlg(dlg);
      break;
    case CComportDlg::kNoSelection:
      if (dlg.m_com.m_bWarnNoSelection) {
        dlg.ShowStepBox(msg::kCaptionWarning, msg::kSelectPortFirst, BoxIcon::kWarning);
        dlg.m_com.m_bWarnNoSelection = false;
      }
      break;
    default:
      break;
  }
}

void COrvoFirmwareUpdaterDlg::OnComportConnect(int selection) {
  if (m_com.m_comportDlg.m_bOpen) m_com.m_comportDlg.OnBnClickedConnect(selection);
}

void COrvoFirmwareUpdaterDlg::OnComportTryLater() {
  if (m_com.m_comportDlg.m_bOpen) m_com.m_comportDlg.OnBnClickedTryLater();
}

void COrvoFirmwareUpdaterDlg::OnComportClosed() {
  if (!m_com.m_comportDlg.m_bOpen) return;
  m_com.m_comportDlg.OnCancel();
  CloseComportDlg(*this);  // the close box ends the dialog at once
}

void CloseComportDlg(COrvoFirmwareUpdaterDlg& dlg) {
  if (!dlg.m_com.m_comportDlg.m_bOpen) return;
  dlg.m_com.m_comportDlg.m_bOpen = false;
  const int result = dlg.m_com.m_comportDlg.CloseByStatus();
  dlg.m_view.EndDialog(DialogId::kComPort, result);
  dlg.OnComportDialogEnded(result);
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
