#pragma once

#include <cstdint>
#include <fstream>

#include "ethernet/ethernet_dlg.h"
#include "ethernet/ethernet_sockets.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

// Tick counts of the Ethernet sequence (50 ms ticks).
inline constexpr std::int16_t kEthShortWait = 40;
inline constexpr std::int16_t kEthConnectWait = 100;
inline constexpr std::int16_t kEthCaptureWait = 100;
inline constexpr std::int16_t kEthEraseWait = 400;
// Our own limit of the final reset wait: about 10 s.
inline constexpr std::int16_t kEthResetWait = 200;
inline constexpr std::int16_t kEthScanMs = 3000;
inline constexpr std::uint32_t kDataReplyTimeoutMs = 5000;
inline constexpr std::uint8_t kMaxDataSendFailures = 3;

// Transfer steps of EthProgramStep.
inline constexpr std::uint8_t kTransferDone = 0;
inline constexpr std::uint8_t kTransferSend = 1;
inline constexpr std::uint8_t kTransferWait = 2;

// The Ethernet path's values: its sockets, the target dialog, the firewall's
// answer and the sequence's values kept between ticks.
struct EthernetPath {
  std::uint8_t m_nFirewallFlags = 0;
  CUDPReceive m_udpReceive;
  CK450TCPConnect m_tcpConnect;
  BK450UDPConnect m_unitSocket;
  CEthernetDlg m_ethernetDlg;

  std::int16_t m_nEthWait = 0;
  // Under reply-driven pacing a wait ends by the clock: the moment its
  // m_nEthWait ticks would have run out (steps come between ticks too).
  std::uint32_t m_nWaitEndMs = 0;
  std::int32_t m_nBytesLeft = 0;
  std::uint32_t m_nBytesAcked = 0;
  std::int32_t m_nChunkLen = 0;
  std::uint8_t m_nTransferStep = kTransferDone;
  // The chunk in the payload was read and waits to be sent (again).
  bool m_bChunkLoaded = false;
  std::uint32_t m_nImageSize = 0;
  std::uint32_t m_nSendTime = 0;
  // The sequence gave up (state 13): a cancelled dialog is a failure then.
  bool m_bGaveUp = false;
  // The image being sent, raw bytes.
  std::ifstream m_imageFile;
};

// "Start" on the Ethernet path: the firewall check, then the target dialog.
void StartEthernet(COrvoFirmwareUpdaterDlg& dlg);
// One tick of the Ethernet sequence: states 0 to 15, by number.
void StepEthernet(COrvoFirmwareUpdaterDlg& dlg);

// Dialog initialisation: attaches the sockets, creates BK450UDPConnect.
void CreateUnitSocket(COrvoFirmwareUpdaterDlg& dlg);
void CheckFirewall(COrvoFirmwareUpdaterDlg& dlg);
bool EthProgramStep(COrvoFirmwareUpdaterDlg& dlg);
void ShowReplyInfo(COrvoFirmwareUpdaterDlg& dlg, int index);
void ShowUnitInfo(COrvoFirmwareUpdaterDlg& dlg);

}  // namespace orvo
