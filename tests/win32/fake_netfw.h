#pragma once

#include <windows.h>
// windows.h first.
#include <netfw.h>

#include <map>
#include <utility>

namespace orvo::win32::test {

// A stand-in for the Windows Firewall's COM objects: one manager, policy,
// profile and open-ports list over this state. The calls the check makes
// behave as the state says; the others answer E_NOTIMPL.
struct FakeFirewallState {
  HRESULT create = S_OK;
  HRESULT local_policy = S_OK;
  HRESULT current_profile = S_OK;
  HRESULT firewall_enabled = S_OK;
  bool enabled = true;
  // Entries of the globally open ports: (port, protocol) → enabled.
  std::map<std::pair<LONG, int>, bool> entries;
  bool may_enable = true;  // the rights to change the policy
  int live = 0;            // objects made and not yet released
};

// Makes the manager over the state set with UseFakeFirewall.
HRESULT CreateFakeFirewallManager(INetFwMgr** manager);
void UseFakeFirewall(FakeFirewallState* state);

}  // namespace orvo::win32::test
