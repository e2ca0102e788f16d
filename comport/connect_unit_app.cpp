// ConnectUnitApp: opens the chosen COM port and probes the unit's application
// with the package's connect command; and what its codes are logged as.
#include "app/orvo_firmware_updater_dlg.h"
#include "comport/comport_messages.h"

namespace orvo {

int COrvoFirmwareUpdaterDlg::ConnectUnitApp() {
  if (m_nComPort == -1) return 1;
  if (!m_serialPort.OpenPort(m_strComPortName) || !m_serialPort.ConfigurePort() ||
      !m_serialPort.SetPortTimeouts()) {
    m_serialPort.ClosePort();
    return 2;
  }
  m_serialPort.PurgePort(true, true);
  BoundedBuffer<100> reply;
  if (!m_serialPort.ComTextExchange(m_header.m_szConnectCmd.view(), m_header.m_nEndCodeLen,
                                    reply)) {
    m_serialPort.ClosePort();
    return 4;
  }
  if (reply.empty()) {
    m_serialPort.ClosePort();
    return 3;
  }
  // A reply of any kind counts as the application answering; the enable and
  // reboot states judge refusals.
  m_serialPort.PurgePort(true, false);
  return 5;
}

std::string_view COrvoFirmwareUpdaterDlg::ConnectUnitAppMessage(int code) {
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
