#pragma once

#include <windows.h>
// windows.h first.
#include <netfw.h>

#include <memory>

#include "ethernet/firewall.h"

namespace orvo::win32 {

// The Windows Firewall through its COM interfaces: the firewall manager,
// its local policy's current profile and that profile's globally open
// ports. COM is initialised (apartment-threaded) for as long as a profile
// lives.
class ComFirewall final : public Firewall {
 public:
  // Makes the firewall manager; by default CoCreateInstance of its class.
  using ManagerFactory = HRESULT (*)(INetFwMgr** manager);
  explicit ComFirewall(ManagerFactory factory = nullptr);
  std::unique_ptr<FirewallProfile> CurrentProfile() override;

 private:
  ManagerFactory factory_;
};

}  // namespace orvo::win32
