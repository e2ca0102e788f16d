// The Ethernet update sequence: one state per tick.
#include <algorithm>
#include <string>

#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "app/step_soon.h"
#include "base/format.h"
#include "ethernet/ethernet_messages.h"

namespace orvo {
namespace {

using Dlg = COrvoFirmwareUpdaterDlg;

// Whether the session paces each exchange by the unit's reply.
bool RepliesPace(const COrvoFirmwareUpdaterDlg& d) {
  return d.m_options.pacing == Pacing::kFast;
}

// Starts a wait of `ticks` step ticks.
void StartWait(Dlg& d, std::int16_t ticks) {
  const auto tick_ms = std::chrono::duration_cast<std::chrono::milliseconds>(kStepPeriod).count();
  d.m_eth.m_nEthWait = ticks;
  // The tick-driven wait ends on the tick that finds the count at 0, one
  // tick after the last count: the clock-driven wait ends then too.
  d.m_eth.m_nWaitEndMs =
      d.m_platform.clock().NowMs() + static_cast<std::uint32_t>((ticks + 1) * tick_ms);
}

// Counts the state's wait down; true on the tick that finds it at 0. Under
// reply-driven pacing steps also come between ticks, so the wait ends by the
// clock instead, at the same moment.
bool WaitDone(Dlg& d) {
  if (RepliesPace(d)) {
    const std::uint32_t now = d.m_platform.clock().NowMs();
    if (static_cast<std::int32_t>(now - d.m_eth.m_nWaitEndMs) < 0) return false;
    d.m_eth.m_nEthWait = 0;
    return true;
  }
  if (d.m_eth.m_nEthWait > 0) {
    --d.m_eth.m_nEthWait;
    return false;
  }
  return true;
}

void RestartScan(Dlg& d) {
  d.m_eth.m_ethernetDlg.ClearTargets();
  d.m_eth.m_unitSocket.m_nScanState = kScanStart;
  d.m_eth.m_unitSocket.m_nScanMs = kEthScanMs;
  d.m_nState = 0;
}

// Sends a command line (the command, at most 49 characters, and CR LF).
bool SendCommandLine(Dlg& d, std::string_view command) {
  auto& buffer = d.m_eth.m_tcpConnect.m_abCommand;
  buffer.clear();
  buffer.append(command.substr(0, CK450TCPConnect::kMaxCommand));
  buffer.append(std::string_view("\r\n"));
  const bool sent = d.m_eth.m_tcpConnect.SendData(buffer.span());
  buffer.clear();  // the command may carry a password: keep it no longer
  return sent;
}

// A combo entry that stands for a discovery reply (not "NotInList").
bool IsReplyEntry(Dlg& d, int index) {
  return index >= 0 && index < d.m_eth.m_udpReceive.m_nReplies &&
         d.m_eth.m_ethernetDlg.GetEntry(index) != eth_msg::kNotInList;
}

void ListDiscoveryReplies(Dlg& d) {
  for (int i = d.m_eth.m_ethernetDlg.GetCount(); i < d.m_eth.m_udpReceive.m_nReplies; ++i) {
    d.m_eth.m_ethernetDlg.InsertString(
        i, d.m_eth.m_udpReceive.m_aszName[static_cast<std::size_t>(i)].view());
    ShowReplyInfo(d, i);
  }
}

void ListScannedUnits(Dlg& d) {
  auto& units = d.m_eth.m_unitSocket;
  for (int i = d.m_eth.m_ethernetDlg.GetCount(); i < units.m_nUnits; ++i) {
    d.m_eth.m_ethernetDlg.InsertString(
        i, Format(eth_msg::kUnitIdEntry, ReplyUnitId(units.m_units[static_cast<std::size_t>(i)])));
  }
  if (units.m_nUnits > 0) d.m_eth.m_ethernetDlg.SetCurSel(0);
  if (units.m_bNewUnit) {
    units.m_bNewUnit = 0;
    ShowUnitInfo(d);
  }
}

void EthStateScan(Dlg& d) {  // 0
  auto& units = d.m_eth.m_unitSocket;
  if (units.ScanStep()) {
    if (units.m_nUnits == 0) {
      d.AppendLog(eth_msg::kCannotCaptureScan);
      d.m_nState = 13;
    } else if (units.m_nUnits == 1) {
      units.m_nTargetId = ReplyUnitId(units.m_units[0]);
      if (!units.SendMessage(kMsgCapture)) ++units.m_nSendFailures;
      StartWait(d, kEthCaptureWait);
      d.m_nState = 9;
    } else {
      d.AppendLog(eth_msg::kMoreThanOneUnit);
      d.m_nState = 13;
    }
  }
  if (units.m_nScanState != kScanIdle) ListScannedUnits(d);
}

void EthStateStart(Dlg& d) {  // 2
  d.m_eth.m_udpReceive.CreateBroadcast();
  StartWait(d, kEthShortWait);
  d.m_nState = 3;
}

void EthStateDiscover(Dlg& d) {  // 3
  // The pause lets the new socket become ready to send; under reply-driven
  // pacing the request goes as soon as it is.
  const bool ready = RepliesPace(d) && d.m_eth.m_udpReceive.m_bCanSend;
  if (!ready && !WaitDone(d)) return;
  if (d.m_eth.m_udpReceive.m_bCanSend) {
    d.m_eth.m_udpReceive.SendData(kDiscoveryRequest);
    StartWait(d, kEthShortWait);
    d.m_nState = 4;
  } else {
    d.m_nState = 13;
  }
}

void EthStateCollect(Dlg& d) {  // 4
  ListDiscoveryReplies(d);
  if (!WaitDone(d)) return;
  if (d.m_eth.m_udpReceive.m_nReplies == 0) {
    RestartScan(d);
    return;
  }
  d.m_eth.m_ethernetDlg.InsertString(d.m_eth.m_ethernetDlg.GetCount(), eth_msg::kNotInList);
  d.m_eth.m_ethernetDlg.EnableConfirm(true);
  d.ShowStepBox(msg::kCaptionUserAction, eth_msg::kSelectTargetAction, BoxIcon::kInformation);
  d.m_nState = 5;
}

void EthStateChoose(Dlg& d) {  // 5
  auto& dlg = d.m_eth.m_ethernetDlg;
  const int sel = dlg.GetCurSel();
  if (!dlg.m_bConfirmed) {
    if (IsReplyEntry(d, sel)) {
      dlg.SetIpAddress(d.m_eth.m_udpReceive.m_astrAddress[static_cast<std::size_t>(sel)]);
    } else if (sel >= 0) {
      dlg.SetIpAddress({});
    }
    return;
  }
  if (!IsReplyEntry(d, sel)) {
    dlg.ClearTargets();
    dlg.ClearTargets();
    dlg.AppendInfo({});
    RestartScan(d);
    return;
  }
  const std::string& address = d.m_eth.m_udpReceive.m_astrAddress[static_cast<std::size_t>(sel)];
  dlg.SetIpAddress(address);
  d.m_eth.m_tcpConnect.m_strAddress = address;
  d.m_eth.m_tcpConnect.m_nPort = kCommandPort;
  const bool connected = d.m_eth.m_tcpConnect.ConnectToUnit();
  d.m_eth.m_udpReceive.Close();
  StartWait(d, connected ? kEthShortWait : kEthConnectWait);
  d.m_nState = connected ? 7 : 6;
}

void EthStateConnect(Dlg& d) {  // 6
  if (d.m_eth.m_tcpConnect.m_bConnected) {
    StartWait(d, kEthShortWait);
    d.m_nState = 7;
    return;
  }
  if (!WaitDone(d)) return;
  d.m_eth.m_tcpConnect.Close();
  RestartScan(d);
}

void EthStateEnable(Dlg& d) {  // 7
  // The pause lets the connection become ready to send; under reply-driven
  // pacing the command goes as soon as it is.
  const bool ready = RepliesPace(d) && d.m_eth.m_tcpConnect.m_bCanSend;
  if (!ready && !WaitDone(d)) return;
  d.m_eth.m_tcpConnect.m_nPwState = kPwWaiting;
  const std::string_view enable = d.m_header.m_szEnableCmd.view();
  if (SendCommandLine(d, enable) || SendCommandLine(d, enable)) {
    StartWait(d, kEthShortWait);
    d.m_nState = 8;
  } else {
    d.m_nState = 13;
  }
}

void EthStateCheckPassword(Dlg& d) {  // 8
  // Under reply-driven pacing the answer is judged as soon as it is in.
  const bool answered = RepliesPace(d) && (d.m_eth.m_tcpConnect.m_nPwState & kPwReplySeen);
  if (!answered && !WaitDone(d)) return;
  const std::uint8_t pw = d.m_eth.m_tcpConnect.m_nPwState;
  if ((pw & (kPwReplySeen | kPwAccepted)) == (kPwReplySeen | kPwAccepted)) {
    SendCommandLine(d, d.m_header.m_szRebootCmd.view());
    RestartScan(d);
  } else if (pw == kPwReplySeen) {
    d.m_eth.m_tcpConnect.m_nPwState = kPwWaiting | kPwSecondTry;
    SendCommandLine(d, d.m_header.m_szEnableCmd.view());
    StartWait(d, kEthShortWait);
  } else {
    d.m_eth.m_tcpConnect.Close();
    d.m_nState = 13;
  }
}

void EthStateCapture(Dlg& d) {  // 9
  auto& units = d.m_eth.m_unitSocket;
  if (units.m_nReplyFlags & kReplyCaptured) {
    d.m_eth.m_ethernetDlg.m_bConfirmed = 0;
    d.m_eth.m_ethernetDlg.EndDialog(kIdOk);
    d.AppendLog(eth_msg::kErasing);
    units.SendMessage(kMsgErase);
    StartWait(d, kEthEraseWait);
    d.m_nState = 10;
    return;
  }
  if (!WaitDone(d)) return;
  d.AppendLog(eth_msg::kCannotCapture);
  d.m_nState = 13;
}

void EthStateErase(Dlg& d) {  // 10
  if (d.m_eth.m_unitSocket.m_nReplyFlags & kReplyErased) {
    d.AppendLog(eth_msg::kEraseFinished);
    d.SetProgressPos(25);
    d.m_bProgramStarted = false;
    d.m_bRestartTransfer = true;
    d.m_nState = 11;
    return;
  }
  if (!WaitDone(d)) return;
  d.AppendLog(eth_msg::kEraseError);
  d.m_nState = 14;
}

void EthStateProgram(Dlg& d) {  // 11
  if (!d.m_bProgramStarted) {
    d.m_bProgramStarted = true;
    d.m_bRestartTransfer = true;
    d.m_bTransferOk = 1;
    d.AppendLog(eth_msg::kProgrammingWait);
    d.m_nTimerId =
        d.m_loop.SetTimer(kStepTimerId, kFastStepPeriod, [&d] { d.OnTimer(kStepTimerId); });
    // Under reply-driven pacing the first data message goes out now.
    if (!RepliesPace(d)) return;
  }
  if (!EthProgramStep(d)) return;
  d.AppendLog(d.m_bTransferOk ? eth_msg::kProgrammingComplete : eth_msg::kProgrammingError);
  d.m_bProgramStarted = false;
  d.m_nState = d.m_bTransferOk ? 12 : 13;
}

void EthStateReset(Dlg& d) {  // 12
  d.m_eth.m_unitSocket.SendMessage(kMsgReset);
  d.m_nTimerId = d.m_loop.SetTimer(kStepTimerId, kStepPeriod, [&d] { d.OnTimer(kStepTimerId); });
  StartWait(d, kEthResetWait);
  d.m_nState = 15;
}

void EthStateGiveUp(Dlg& d) {  // 13
  d.m_nState = 0;
  d.m_bStepping = false;
  d.m_eth.m_unitSocket.m_nScanState = kScanIdle;
  d.m_eth.m_ethernetDlg.m_bConfirmed = 0;
  d.m_eth.m_bGaveUp = true;
  if (d.m_eth.m_ethernetDlg.IsOpen()) {
    d.m_eth.m_ethernetDlg.EndDialog(kIdCancel);  // the dialog's end sets the outcome
  } else {
    d.SetOutcome(Outcome::kFailed);
  }
}

void EthStateEraseFailed(Dlg& d) {  // 14
  d.m_bStepping = false;
  d.m_bSerialPath = true;
  d.m_eth.m_unitSocket.m_nScanState = kScanIdle;
  d.EnableStart(false);
  d.SetOutcome(Outcome::kFailed);
  d.m_nState = 0;
}

void EthStateFinish(Dlg& d) {  // 15
  auto& units = d.m_eth.m_unitSocket;
  if (units.m_nReplyFlags & kReplyReset) {
    d.AppendLog(eth_msg::kUpdateComplete);
    units.m_nReplyFlags = static_cast<std::uint16_t>(units.m_nReplyFlags & ~kReplyReset);
    d.m_bSerialPath = true;
    d.m_bStepping = false;
    d.SetOutcome(Outcome::kSucceeded);
    return;
  }
  // The reset wait has a limit, so that a silent unit cannot hold the
  // session for ever.
  if (!WaitDone(d)) return;
  d.AppendLog(eth_msg::kResetNotConfirmed);
  d.m_bSerialPath = true;
  d.m_bStepping = false;
  d.m_eth.m_unitSocket.m_nScanState = kScanIdle;
  d.SetOutcome(Outcome::kFailed);
}

void RunState(Dlg& dlg) {
  switch (dlg.m_nState) {
    case 0:
      EthStateScan(dlg);
      break;
    case 2:
      EthStateStart(dlg);
      break;
    case 3:
      EthStateDiscover(dlg);
      break;
    case 4:
      EthStateCollect(dlg);
      break;
    case 5:
      EthStateChoose(dlg);
      break;
    case 6:
      EthStateConnect(dlg);
      break;
    case 7:
      EthStateEnable(dlg);
      break;
    case 8:
      EthStateCheckPassword(dlg);
      break;
    case 9:
      EthStateCapture(dlg);
      break;
    case 10:
      EthStateErase(dlg);
      break;
    case 11:
      EthStateProgram(dlg);
      break;
    case 12:
      EthStateReset(dlg);
      break;
    case 13:
      EthStateGiveUp(dlg);
      break;
    case 14:
      EthStateEraseFailed(dlg);
      break;
    case 15:
      EthStateFinish(dlg);
      break;
    default:
      break;
  }
}

}  // namespace

void StepEthernet(COrvoFirmwareUpdaterDlg& dlg) {
  const std::uint16_t state = dlg.m_nState;
  const std::uint8_t scan = dlg.m_eth.m_unitSocket.m_nScanState;
  RunState(dlg);
  // A state (or the scan within state 0) that moved on has work to do at
  // once in its next one; a state that waits is stepped again by the event
  // it waits for, or the tick.
  if (dlg.m_nState != state || dlg.m_eth.m_unitSocket.m_nScanState != scan) StepSoon(dlg);
}

}  // namespace orvo
