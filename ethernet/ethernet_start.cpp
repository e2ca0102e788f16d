// The Ethernet path's part of dialog initialisation and of "Start", and the
// firewall check.
#include <memory>

#include "app/orvo_firmware_updater_dlg.h"
#include "app/session_messages.h"
#include "base/format.h"
#include "ethernet/ethernet_messages.h"
#include "ethernet/firewall.h"

namespace orvo {

void COrvoFirmwareUpdaterDlg::CreateUnitSocket() {
  m_ethernetDlg.Attach(&m_view, [this](int result) {
    m_loop.Post([this, result] { OnEthernetDialogEnd(result); });
  });
  // A platform whose socket layer started but offers no sockets has none to make.
  SocketLayer* layer = m_platform.sockets();
  if (!layer) return;
  auto box = [this](std::string_view text) { ShowAppBox(text); };
  m_udpReceive.Attach(layer, &m_platform.clock(), box);
  m_tcpConnect.Attach(layer, &m_platform.clock(), box);
  m_unitSocket.Attach(layer, &m_platform.clock(), box);
  m_unitSocket.CreateAtStartup();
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

void COrvoFirmwareUpdaterDlg::CheckFirewall() {
  m_nFirewallFlags = 0;
  Firewall* firewall = m_platform.firewall();
  if (!firewall) {
    // No firewall to ask on this system: nothing would block the ports.
    AppendLog(eth_msg::kNoFirewallToCheck);
    m_nFirewallFlags = kFwOff;
    return;
  }
  std::unique_ptr<FirewallProfile> profile = firewall->CurrentProfile();
  if (!profile) return;
  const std::optional<bool> enabled = profile->FirewallEnabled();
  if (!enabled || !*enabled) {
    m_nFirewallFlags = kFwOff;
  } else {
    m_nFirewallFlags |=
        CheckPort(*profile, kCommandPort, kFwProtocolTcp, kFwCommandOpen, kFwCommandClosed);
    m_nFirewallFlags |=
        CheckPort(*profile, kDiscoveryPort, kFwProtocolUdp, kFwDiscoveryOpen, kFwDiscoveryClosed);
    m_nFirewallFlags |= CheckPort(*profile, kUnitMessagePort, kFwProtocolUdp, kFwUnitMessagesOpen,
                                  kFwUnitMessagesClosed);
  }
  if (m_nFirewallFlags == kFwAllPortsOpen) m_nFirewallFlags |= kFwExceptionsInPlace;
}

void COrvoFirmwareUpdaterDlg::StartEthernetPath() {
  CheckFirewall();
  if (!(m_nFirewallFlags & (kFwOff | kFwExceptionsInPlace))) {
    if (ShowBox(msg::kCaptionConfirming, msg::kFirewallQuestion, BoxIcon::kQuestion,
                BoxButtons::kYesNo) == BoxAnswer::kYes) {
      m_nFirewallFlags |= kFwExceptionsInPlace;
    }
  }
  if (!(m_nFirewallFlags & (kFwOff | kFwExceptionsInPlace))) {
    ClosePackageFile();
    EnableStart(false);
    ShowBox(msg::kCaptionWarning, msg::kFirewallWarning, BoxIcon::kWarning);
    m_bSerialPath = true;
    SetOutcome(Outcome::kRefused);
    return;
  }
  if (!m_unitSocket.m_bReady) {
    ClosePackageFile();
    EnableStart(false);
    ShowBox(msg::kCaptionWarning, msg::kSocketCreateFailedStart, BoxIcon::kWarning);
    m_bSerialPath = true;
    SetOutcome(Outcome::kRefused);
    return;
  }
  m_unitSocket.m_nScanState = kScanIdle;
  m_eth.m_bGaveUp = false;
  m_nState = 2;
  m_bSerialPath = false;
  m_bHidPath = false;
  m_bStepping = true;
  SetOutcome(Outcome::kRunning);
  m_view.ShowMainWindow(false);
  m_ethernetDlg.DoModal();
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
