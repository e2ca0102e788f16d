// The Ethernet path's part of dialog initialisation and of "Start", and the
// firewall check.
#include <memory>

#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "app/step_soon.h"
#include "base/format.h"
#include "ethernet/ethernet_messages.h"
#include "ethernet/firewall.h"

namespace orvo {

void CreateUnitSocket(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_eth.m_ethernetDlg.Attach(&dlg.m_view, [&dlg](int result) {
    dlg.m_loop.Post([&dlg, result] { dlg.OnEthernetDialogEnd(result); });
  });
  // A platform whose socket layer started but offers no sockets has none to make.
  SocketLayer* layer = dlg.m_platform.sockets();
  if (!layer) return;
  auto box = [&dlg](std::string_view text) { dlg.ShowAppBox(text); };
  dlg.m_eth.m_udpReceive.Attach(layer, &dlg.m_platform.clock(), box);
  dlg.m_eth.m_tcpConnect.Attach(layer, &dlg.m_platform.clock(), box);
  dlg.m_eth.m_unitSocket.Attach(layer, &dlg.m_platform.clock(), box);
  // Under reply-driven pacing a reply, a connection or a free socket is
  // judged at once rather than on the next tick.
  auto step = [&dlg] { StepSoon(dlg); };
  dlg.m_eth.m_udpReceive.SetEventHook(step);
  dlg.m_eth.m_tcpConnect.SetEventHook(step);
  dlg.m_eth.m_unitSocket.SetEventHook(step);
  dlg.m_eth.m_unitSocket.CreateAtStartup();
}

namespace {

// Checks one port; enables its entry when it is present but disabled.
std::uint8_t CheckPort(FirewallProfile& profile, std::uint16_t port, int protocol,
                       std::uint8_t open_bit, std::uint8_t closed_bit) {
  if (profile.IsPortOpen(port, protocol)) return open_bit;
  profile.EnablePort(port, protocol);
  return profile.IsPortOpen(port, protocol) ? open_bit : closed_bit;
}

}  // namespace

void CheckFirewall(COrvoFirmwareUpdaterDlg& dlg) {
  dlg.m_eth.m_nFirewallFlags = 0;
  Firewall* firewall = dlg.m_platform.firewall();
  if (!firewall) {
    // No firewall to ask on this system: nothing would block the ports.
    dlg.AppendLog(eth_msg::kNoFirewallToCheck);
    dlg.m_eth.m_nFirewallFlags = kFwOff;
    return;
  }
  std::unique_ptr<FirewallProfile> profile = firewall->CurrentProfile();
  if (!profile) return;
  const std::optional<bool> enabled = profile->FirewallEnabled();
  if (!enabled || !*enabled) {
    dlg.m_eth.m_nFirewallFlags = kFwOff;
  } else {
    dlg.m_eth.m_nFirewallFlags |=
        CheckPort(*profile, kCommandPort, kFwProtocolTcp, kFwCommandOpen, kFwCommandClosed);
    dlg.m_eth.m_nFirewallFlags |=
        CheckPort(*profile, kDiscoveryPort, kFwProtocolUdp, kFwDiscoveryOpen, kFwDiscoveryClosed);
    dlg.m_eth.m_nFirewallFlags |= CheckPort(*profile, kUnitMessagePort, kFwProtocolUdp,
                                            kFwUnitMessagesOpen, kFwUnitMessagesClosed);
  }
  if (dlg.m_eth.m_nFirewallFlags == kFwAllPortsOpen)
    dlg.m_eth.m_nFirewallFlags |= kFwExceptionsInPlace;
}

void StartEthernet(COrvoFirmwareUpdaterDlg& dlg) {
  CheckFirewall(dlg);
  if (!(dlg.m_eth.m_nFirewallFlags & (kFwOff | kFwExceptionsInPlace))) {
    if (dlg.ShowBox(msg::kCaptionConfirming, msg::kFirewallQuestion, BoxIcon::kQuestion,
                    BoxButtons::kYesNo) == BoxAnswer::kYes) {
      dlg.m_eth.m_nFirewallFlags |= kFwExceptionsInPlace;
    }
  }
  if (!(dlg.m_eth.m_nFirewallFlags & (kFwOff | kFwExceptionsInPlace))) {
    dlg.ClosePackageFile();
    dlg.EnableStart(false);
    dlg.ShowBox(msg::kCaptionWarning, msg::kFirewallWarning, BoxIcon::kWarning);
    dlg.m_bSerialPath = true;
    dlg.SetOutcome(Outcome::kRefused);
    return;
  }
  if (!dlg.m_eth.m_unitSocket.m_bReady) {
    dlg.ClosePackageFile();
    dlg.EnableStart(false);
    dlg.ShowBox(msg::kCaptionWarning, msg::kSocketCreateFailedStart, BoxIcon::kWarning);
    dlg.m_bSerialPath = true;
    dlg.SetOutcome(Outcome::kRefused);
    return;
  }
  dlg.m_eth.m_unitSocket.m_nScanState = kScanIdle;
  dlg.m_eth.m_bGaveUp = false;
  dlg.m_nState = 2;
  dlg.m_bSerialPath = false;
  dlg.m_bHidPath = false;
  dlg.m_bStepping = true;
  dlg.SetOutcome(Outcome::kRunning);
  dlg.m_view.ShowMainWindow(false);
  dlg.m_eth.m_ethernetDlg.DoModal();
}

void COrvoFirmwareUpdaterDlg::OnEthernetSelChange(int index) {
  m_eth.m_ethernetDlg.OnSelChange(index);
}

void COrvoFirmwareUpdaterDlg::OnEthernetConfirm() {
  m_eth.m_ethernetDlg.OnBnClickedConfirm();
  StepSoon(*this);
}

void COrvoFirmwareUpdaterDlg::OnEthernetStop() {
  m_eth.m_ethernetDlg.OnBnClickedStop();
}

void COrvoFirmwareUpdaterDlg::OnEthernetOk() {
  m_eth.m_ethernetDlg.OnOK();
}

void COrvoFirmwareUpdaterDlg::OnEthernetCancel() {
  m_eth.m_ethernetDlg.OnCancel();
}

void COrvoFirmwareUpdaterDlg::OnEthernetDialogEnd(int result) {
  EnableStart(false);
  if (result != kIdOk) {
    ClosePackageFile();
    m_bSerialPath = true;
    m_bStepping = false;
    AppendLog(msg::kUpdateAbort);
    if (m_nOutcome == Outcome::kRunning) {
      SetOutcome(m_eth.m_bGaveUp ? Outcome::kFailed : Outcome::kAborted);
    }
  }
  m_view.ShowMainWindow(true);
}

}  // namespace orvo
