/*
 * Reads and enables port entries of the Windows Firewall over COM. CurrentProfile starts COM on
 * the calling thread, walks from manager to policy to profile, and hands all three references to a
 * ComFirewallProfile, which holds them until it is destroyed. Port queries look their entry up
 * afresh on each call and release it before returning. Because COM is started per thread, a
 * profile belongs on the thread that asked for it.
 */
#include "ethernet/win32/com_firewall.h"

#include "system/win32/com_release.h"
#include "system/win32/interface_ids.h"

namespace orvo::win32 {
namespace {

HRESULT CreateManager(INetFwMgr** manager) {
  return CoCreateInstance(kClsidNetFwMgr, nullptr, CLSCTX_INPROC_SERVER, kIidNetFwMgr,
                          reinterpret_cast<void**>(manager));
}

// The globally open port entry for a port and protocol; null when there is
// none. The caller releases it.
INetFwOpenPort* FindOpenPort(INetFwProfile* profile, std::uint16_t port, int protocol) {
  INetFwOpenPorts* ports = nullptr;
  if (FAILED(profile->get_GloballyOpenPorts(&ports)) || !ports) return nullptr;
  INetFwOpenPort* entry = nullptr;
  // A lookup that fails for whatever reason ends as null, so callers cannot tell an error from a
  // missing entry.
  if (FAILED(ports->Item(port, static_cast<NET_FW_IP_PROTOCOL>(protocol), &entry))) {
    entry = nullptr;
  }
  // The entry holds its own reference and outlives the collection.
  ports->Release();
  return entry;
}

class ComFirewallProfile final : public FirewallProfile {
 public:
  ComFirewallProfile(INetFwMgr* manager, INetFwPolicy* policy, INetFwProfile* profile,
                     bool uninitialise)
      : manager_(manager), policy_(policy), profile_(profile), uninitialise_(uninitialise) {}
  ~ComFirewallProfile() override {
    ReleaseAndClear(profile_);
    ReleaseAndClear(policy_);
    ReleaseAndClear(manager_);
    // Comes after the releases, since interface pointers must not be used once COM is closed on
    // the thread.
    if (uninitialise_) CoUninitialize();
  }
  ComFirewallProfile(const ComFirewallProfile&) = delete;
  ComFirewallProfile& operator=(const ComFirewallProfile&) = delete;

  std::optional<bool> FirewallEnabled() override {
    VARIANT_BOOL on = VARIANT_FALSE;
    if (FAILED(profile_->get_FirewallEnabled(&on))) return std::nullopt;
    return on != VARIANT_FALSE;
  }

  bool IsPortOpen(std::uint16_t port, int protocol) override {
    INetFwOpenPort* entry = FindOpenPort(profile_, port, protocol);
    if (!entry) return false;  // no entry: not open, and no error
    VARIANT_BOOL enabled = VARIANT_FALSE;
    // A state that cannot be read counts as closed. VARIANT_TRUE is -1, hence the comparison with
    // VARIANT_FALSE.
    const bool open = SUCCEEDED(entry->get_Enabled(&enabled)) && enabled != VARIANT_FALSE;
    entry->Release();
    return open;
  }

  bool EnablePort(std::uint16_t port, int protocol) override {
    INetFwOpenPort* entry = FindOpenPort(profile_, port, protocol);
    if (!entry) return false;  // an entry is never added
    const bool done = SUCCEEDED(entry->put_Enabled(VARIANT_TRUE));
    entry->Release();
    return done;
  }

 private:
  INetFwMgr* manager_;
  INetFwPolicy* policy_;
  INetFwProfile* profile_;
  bool uninitialise_;
};

}  // namespace

ComFirewall::ComFirewall(ManagerFactory factory) : factory_(factory ? factory : &CreateManager) {}

std::unique_ptr<FirewallProfile> ComFirewall::CurrentProfile() {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // A thread that already runs COM in another mode still counts.
  if (FAILED(started) && started != RPC_E_CHANGED_MODE) return nullptr;
  // S_FALSE, COM already running in this mode, is a success too and needs its own CoUninitialize;
  // RPC_E_CHANGED_MODE took no reference and must not be balanced.
  const bool uninitialise = SUCCEEDED(started);
  INetFwMgr* manager = nullptr;
  INetFwPolicy* policy = nullptr;
  INetFwProfile* profile = nullptr;
  // The chain stops at the first failure, leaving later pointers null.
  if (SUCCEEDED(factory_(&manager)) && manager && SUCCEEDED(manager->get_LocalPolicy(&policy)) &&
      policy && SUCCEEDED(policy->get_CurrentProfile(&profile)) && profile) {
    return std::make_unique<ComFirewallProfile>(manager, policy, profile, uninitialise);
  }
  ReleaseAndClear(profile);
  ReleaseAndClear(policy);
  ReleaseAndClear(manager);
  if (uninitialise) CoUninitialize();
  return nullptr;
}

}  // namespace orvo::win32
