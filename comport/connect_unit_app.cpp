// ConnectUnitApp: opens the chosen COM port and probes the unit's application
// with the package's connect command.
#include "app/orvo_firmware_updater_dlg.h"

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

}  // namespace orvo
