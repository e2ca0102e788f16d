// ConnectUnitApp: opens the chosen COM port and probes the unit's application
// with the package's connect command; and what its codes are logged as.
#include "app/orvo_firmware_updater_dlg.h"
#include "app/pacing.h"
#include "comport/comport_messages.h"

namespace orvo {

int ConnectUnitApp(COrvoFirmwareUpdaterDlg& dlg) {
  if (dlg.m_com.m_nComPort == -1) return 1;
  if (!dlg.m_links.m_serialPort.OpenPort(dlg.m_com.m_strComPortName) ||
      !dlg.m_links.m_serialPort.ConfigurePort() || !dlg.m_links.m_serialPort.SetPortTimeouts()) {
    dlg.m_links.m_serialPort.ClosePort();
    return 2;
  }
  dlg.m_links.m_serialPort.PurgePort(true, true);
  BoundedBuffer<100> reply;
  if (!dlg.m_links.m_serialPort.ComTextExchange(dlg.m_header.m_szConnectCmd.view(),
                                                dlg.m_header.m_nEndCodeLen, reply,
                                                dlg.m_options.pacing)) {
    dlg.m_links.m_serialPort.ClosePort();
    return 4;
  }
  if (reply.empty()) {
    dlg.m_links.m_serialPort.ClosePort();
    return 3;
  }
  // A reply of any kind counts as the application answering; the enable and
  // reboot states judge refusals.
  if (FastPacing(dlg)) {
    DropWhatTrailsReply(dlg, kLinkComPort, CSerialPort::kTextReplyPause);
  } else {
    dlg.m_links.m_serialPort.PurgePort(true, false);
  }
  return 5;
}

std::string_view ConnectUnitAppMessage(int code) {
  switch (code) {
    case 2:
      return msg::kCannotOpenComPort;
    case 3:
      return msg::kNoResponseFromApp;
    case 4:
      return msg::kCannotSendToApp;
    case 5:
      return msg::kConnectedWithApp;
    default:
      return {};
  }
}

}  // namespace orvo
