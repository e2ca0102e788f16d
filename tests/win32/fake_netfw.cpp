/*
 * Implements the chain of firewall COM objects over one shared state: the manager gives the
 * policy, the policy the current profile, the profile the list of open ports, and the list an
 * entry for a port and protocol. Each step reads the state when it is called, so a failing HRESULT
 * set in one field breaks the chain at that point. UseFakeFirewall must come before the first
 * object is made, and the state must outlive the last one.
 */
#include "tests/win32/fake_netfw.h"

// COM interfaces have no virtual destructor: their objects delete
// themselves in Release(), here through the fake's own type.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace orvo::win32::test {
namespace {

// Not owned, and null until UseFakeFirewall is called. Objects reach the state through this
// pointer and keep no copy of it.
FakeFirewallState* g_state = nullptr;

// IUnknown and IDispatch of every fake object; the object counts itself in
// the state while it lives.
template <typename Interface>
class Fake : public Interface {
 public:
  Fake() { ++g_state->live; }
  // A forgotten Release leaves the count above zero. A full chain of manager, policy, profile,
  // list and entry counts five, and returns to 0 only when all five are released.
  virtual ~Fake() { --g_state->live; }
  // Refuses each interface, IUnknown included, so callers must keep to the typed pointer they were
  // given.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because references_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

 private:
  // Starts at 1, the reference that the creating call hands to its caller, who must release it.
  ULONG references_ = 1;
};

// Overrides a pure virtual method the check does not call; without these the classes would stay
// abstract and could not be created. The parameter list is variadic because it may hold several
// commas or be empty.
#define ORVO_NOT_USED(name, ...)                         \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { \
    return E_NOTIMPL;                                    \
  }

// Holds only the key and looks the entry up on each call, so a change made through one object
// shows in any other for the same port and protocol. The entry must stay in the map meanwhile, as
// at() throws for a missing key.
class FakeOpenPort final : public Fake<INetFwOpenPort> {
 public:
  explicit FakeOpenPort(std::pair<LONG, int> key) : key_(key) {}
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
    *enabled = g_state->entries.at(key_) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
    // A refused change leaves the entry as it was.
    if (!g_state->may_enable) return E_ACCESSDENIED;
    // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE and any other value enables
    // the entry.
    g_state->entries.at(key_) = enabled != VARIANT_FALSE;
    return S_OK;
  }
  ORVO_NOT_USED(get_Name, BSTR*)
  ORVO_NOT_USED(put_Name, BSTR)
  ORVO_NOT_USED(get_IpVersion, NET_FW_IP_VERSION*)
  ORVO_NOT_USED(put_IpVersion, NET_FW_IP_VERSION)
  ORVO_NOT_USED(get_Protocol, NET_FW_IP_PROTOCOL*)
  ORVO_NOT_USED(put_Protocol, NET_FW_IP_PROTOCOL)
  ORVO_NOT_USED(get_Port, LONG*)
  ORVO_NOT_USED(put_Port, LONG)
  ORVO_NOT_USED(get_Scope, NET_FW_SCOPE*)
  ORVO_NOT_USED(put_Scope, NET_FW_SCOPE)
  ORVO_NOT_USED(get_RemoteAddresses, BSTR*)
  ORVO_NOT_USED(put_RemoteAddresses, BSTR)
  ORVO_NOT_USED(get_BuiltIn, VARIANT_BOOL*)

 private:
  std::pair<LONG, int> key_;
};

class FakeOpenPorts final : public Fake<INetFwOpenPorts> {
 public:
  HRESULT STDMETHODCALLTYPE Item(LONG port, NET_FW_IP_PROTOCOL protocol,
                                 INetFwOpenPort** entry) override {
    // The protocol is part of the key, so a UDP entry does not answer a TCP query for the same
    // port number.
    const std::pair<LONG, int> key{port, static_cast<int>(protocol)};
    if (!g_state->entries.contains(key)) {
      *entry = nullptr;
      // A missing entry has its own error code, 0x80070002, which sets it apart from other
      // failures.
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    *entry = new FakeOpenPort(key);
    return S_OK;
  }
  ORVO_NOT_USED(get_Count, LONG*)
  ORVO_NOT_USED(Add, INetFwOpenPort*)
  ORVO_NOT_USED(Remove, LONG, NET_FW_IP_PROTOCOL)
  ORVO_NOT_USED(get__NewEnum, IUnknown**)
};

class FakeProfile final : public Fake<INetFwProfile> {
 public:
  HRESULT STDMETHODCALLTYPE get_FirewallEnabled(VARIANT_BOOL* enabled) override {
    *enabled = g_state->enabled ? VARIANT_TRUE : VARIANT_FALSE;
    // The value is written even when this result is a failure, so a caller has to check the
    // HRESULT before using it.
    return g_state->firewall_enabled;
  }
  HRESULT STDMETHODCALLTYPE get_GloballyOpenPorts(INetFwOpenPorts** ports) override {
    *ports = new FakeOpenPorts;
    return S_OK;
  }
  ORVO_NOT_USED(get_Type, NET_FW_PROFILE_TYPE*)
  ORVO_NOT_USED(put_FirewallEnabled, VARIANT_BOOL)
  ORVO_NOT_USED(get_ExceptionsNotAllowed, VARIANT_BOOL*)
  ORVO_NOT_USED(put_ExceptionsNotAllowed, VARIANT_BOOL)
  ORVO_NOT_USED(get_NotificationsDisabled, VARIANT_BOOL*)
  ORVO_NOT_USED(put_NotificationsDisabled, VARIANT_BOOL)
  ORVO_NOT_USED(get_UnicastResponsesToMulticastBroadcastDisabled, VARIANT_BOOL*)
  ORVO_NOT_USED(put_UnicastResponsesToMulticastBroadcastDisabled, VARIANT_BOOL)
  ORVO_NOT_USED(get_RemoteAdminSettings, INetFwRemoteAdminSettings**)
  ORVO_NOT_USED(get_IcmpSettings, INetFwIcmpSettings**)
  ORVO_NOT_USED(get_Services, INetFwServices**)
  ORVO_NOT_USED(get_AuthorizedApplications, INetFwAuthorizedApplications**)
};

class FakePolicy final : public Fake<INetFwPolicy> {
 public:
  HRESULT STDMETHODCALLTYPE get_CurrentProfile(INetFwProfile** profile) override {
    *profile = nullptr;
    // The out pointer is already null here, so a failure hands over nothing to release.
    if (FAILED(g_state->current_profile)) return g_state->current_profile;
    *profile = new FakeProfile;
    return S_OK;
  }
  ORVO_NOT_USED(GetProfileByType, NET_FW_PROFILE_TYPE, INetFwProfile**)
};

class FakeManager final : public Fake<INetFwMgr> {
 public:
  HRESULT STDMETHODCALLTYPE get_LocalPolicy(INetFwPolicy** policy) override {
    *policy = nullptr;
    if (FAILED(g_state->local_policy)) return g_state->local_policy;
    *policy = new FakePolicy;
    return S_OK;
  }
  ORVO_NOT_USED(get_CurrentProfileType, NET_FW_PROFILE_TYPE*)
  ORVO_NOT_USED(RestoreDefaults)
  ORVO_NOT_USED(IsPortAllowed, BSTR, NET_FW_IP_VERSION, LONG, BSTR, NET_FW_IP_PROTOCOL, VARIANT*,
                VARIANT*)
  ORVO_NOT_USED(IsIcmpTypeAllowed, NET_FW_IP_VERSION, BSTR, BYTE, VARIANT*, VARIANT*)
};

#undef ORVO_NOT_USED

}  // namespace

// Switches the state for all later calls, those on objects that are still alive included, so
// release them before changing it.
void UseFakeFirewall(FakeFirewallState* state) {
  g_state = state;
}

HRESULT CreateFakeFirewallManager(INetFwMgr** manager) {
  *manager = nullptr;
  // The earliest point where the chain can be made to fail: no object exists yet, so live stays
  // unchanged.
  if (FAILED(g_state->create)) return g_state->create;
  *manager = new FakeManager;
  return S_OK;
}

}  // namespace orvo::win32::test
