// Starting the HID bootloader through the unit's COM port: "Start" without
// a bootloader present, and states 0 to 3 of StepHid. The port list, the
// selection dialog and the connection are those of the COM port path.
#include "app/orvo_firmware_updater_dlg.h"
#include "hid/hid_messages.h"

namespace orvo {

namespace {
constexpr std::string_view kPasswordMarker = ":01PWD=";
constexpr std::size_t kPasswordReplyByte = 7;
}  // namespace

void StartHidBootloaderThroughComPort(COrvoFirmwareUpdaterDlg& dlg) {
  if (!ScanComPortsForStart(dlg)) {
    dlg.ClosePackageFile();
    return;
  }
  // The package stays open: state 4 reads its records.
  dlg.EnableStart(false);
  dlg.m_nState = 0;
  dlg.m_bHidPath = true;
  dlg.m_bSerialPath = false;
  dlg.m_bStepping = true;
  dlg.SetOutcome(Outcome::kRunning);
  OpenComportDlg(dlg);
}

void HidStateChoosePort(COrvoFirmwareUpdaterDlg& d) {
  WatchComportDlg(d, 1, 10);
}

void HidStateConnectUnit(COrvoFirmwareUpdaterDlg& d) {
  const int code = ConnectUnitApp(d);
  const std::string_view message = ConnectUnitAppMessage(code);
  if (message.empty()) return;  // no port to connect: stays here
  d.AppendLog(message);
  d.m_nState = code == 5 ? 2 : 10;
}

void HidStateEnableUnit(COrvoFirmwareUpdaterDlg& d) {
  BoundedBuffer<100> reply;
  const std::string_view command = d.m_header.m_szEnableCmd.view();
  if (!d.m_links.m_serialPort.ComTextExchange(command, d.m_header.m_nEndCodeLen, reply)) {
    d.AppendLog(msg::kHidEnableSendError);
    d.m_nState = 10;
    return;
  }
  if (reply.empty()) {
    d.AppendLog(msg::kHidEnableNoRespond);
    d.m_nState = 10;
    return;
  }
  // A password reply is judged by its eighth byte. A refusal is the error
  // reply alone, which may be shorter than that: a reply that does not reach
  // the byte is judged by its first.
  std::size_t k = command.find(kPasswordMarker) != std::string_view::npos ? kPasswordReplyByte : 0;
  if (k >= reply.size()) k = 0;
  if (reply.at(k) == static_cast<std::uint8_t>(d.m_header.m_szErrorReply[0])) {
    d.AppendLog(msg::kHidEnableErrorReturned);
    d.m_nState = 10;
    return;
  }
  d.AppendLog(msg::kHidEnabled);
  d.m_nState = 3;
}

void HidStateStartBootloader(COrvoFirmwareUpdaterDlg& d) {
  BoundedBuffer<100> reply;
  if (!d.m_links.m_serialPort.ComTextExchange(d.m_header.m_szRebootCmd.view(),
                                              d.m_header.m_nEndCodeLen, reply)) {
    d.AppendLog(msg::kHidRebootSendError);
    d.m_nState = 10;
    return;
  }
  d.AppendLog(msg::kHidRebooting);
  d.m_hid.m_nHidWait = 0;
  d.m_nState = 4;
}

}  // namespace orvo
