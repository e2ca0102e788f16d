// Starting the HID bootloader through the unit's COM port: "Start" without
// a bootloader present, and states 0 to 3 of StepHid.
//
// Choosing the port and connecting to the unit's application (states 0 and
// 1) need the COM-port list and selection dialog (ScanComPorts,
// RefreshComPortList, CComportDlg, CloseByStatus, ConnectUnitApp), which
// this build does not carry yet: until it does, StartHidBootloaderThroughComPort
// refuses with a log line and states 0 and 1 end the update.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "hid/hid_messages.h"
#include "hid/hid_states.h"

namespace orvo {

namespace {
constexpr std::string_view kPasswordMarker = ":01PWD=";
constexpr std::size_t kPasswordReplyByte = 7;
}  // namespace

void COrvoFirmwareUpdaterDlg::StartHidBootloaderThroughComPort() {
  ClosePackageFile();
  EnableStart(false);
  AppendLog(msg::kHidComStartNotBuilt);
  SetOutcome(Outcome::kRefused);
}

namespace hid_states {

void ChoosePort(COrvoFirmwareUpdaterDlg& d) {
  d.AppendLog(msg::kHidComStartNotBuilt);
  d.m_nState = 10;
}

void ConnectUnit(COrvoFirmwareUpdaterDlg& d) {
  d.AppendLog(msg::kHidComStartNotBuilt);
  d.m_nState = 10;
}

void EnableUnit(COrvoFirmwareUpdaterDlg& d) {
  BoundedBuffer<100> reply;
  const std::string_view command = d.m_header.m_szEnableCmd.view();
  if (!d.m_serialPort.ComTextExchange(command, d.m_header.m_nEndCodeLen, reply)) {
    d.AppendLog(msg::kHidEnableSendError);
    d.m_nState = 10;
    return;
  }
  if (reply.empty()) {
    d.AppendLog(msg::kHidEnableNoRespond);
    d.m_nState = 10;
    return;
  }
  const std::size_t k =
      command.find(kPasswordMarker) != std::string_view::npos ? kPasswordReplyByte : 0;
  if (reply.at(k) == static_cast<std::uint8_t>(d.m_header.m_szErrorReply[0])) {
    d.AppendLog(msg::kHidEnableErrorReturned);
    d.m_nState = 10;
    return;
  }
  d.AppendLog(msg::kHidEnabled);
  d.m_nState = 3;
}

void StartBootloader(COrvoFirmwareUpdaterDlg& d) {
  BoundedBuffer<100> reply;
  if (!d.m_serialPort.ComTextExchange(d.m_header.m_szRebootCmd.view(), d.m_header.m_nEndCodeLen,
                                      reply)) {
    d.AppendLog(msg::kHidRebootSendError);
    d.m_nState = 10;
    return;
  }
  d.AppendLog(msg::kHidRebooting);
  d.m_nHidWait = 0;
  d.m_nState = 4;
}

}  // namespace hid_states

}  // namespace orvo
