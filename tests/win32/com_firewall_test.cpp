// The Windows Firewall backend over stand-ins for its COM objects.
#include "ethernet/win32/com_firewall.h"

#include <gtest/gtest.h>

#include "tests/win32/fake_netfw.h"

namespace orvo::win32::test {
namespace {

class ComFirewallTest : public ::testing::Test {
 protected:
  ComFirewallTest() { UseFakeFirewall(&state); }
  ~ComFirewallTest() override {
    // Every object the backend was given has been released again.
    EXPECT_EQ(state.live, 0);
    UseFakeFirewall(nullptr);
  }

  FakeFirewallState state;
  ComFirewall firewall{&CreateFakeFirewallManager};
};

TEST_F(ComFirewallTest, NoProfileWhenAnyStepToItFails) {
  struct Case {
    HRESULT FakeFirewallState::*step;
    const char* name;
  };
  for (const Case& c : {Case{&FakeFirewallState::create, "manager"},
                        Case{&FakeFirewallState::local_policy, "policy"},
                        Case{&FakeFirewallState::current_profile, "profile"}}) {
    SCOPED_TRACE(c.name);
    FakeFirewallState failing;
    failing.*c.step = E_ACCESSDENIED;
    UseFakeFirewall(&failing);
    EXPECT_EQ(firewall.CurrentProfile(), nullptr);
    EXPECT_EQ(failing.live, 0);
    UseFakeFirewall(&state);
  }
}

TEST_F(ComFirewallTest, FirewallStateOnOffOrUnreadable) {
  auto profile = firewall.CurrentProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->FirewallEnabled(), std::optional<bool>(true));
  state.enabled = false;
  EXPECT_EQ(profile->FirewallEnabled(), std::optional<bool>(false));
  state.firewall_enabled = E_FAIL;
  EXPECT_EQ(profile->FirewallEnabled(), std::nullopt);
}

TEST_F(ComFirewallTest, PortsOpenOnlyWithAnEnabledEntry) {
  state.entries = {{{9761, NET_FW_IP_PROTOCOL_TCP}, true},
                   {{30303, NET_FW_IP_PROTOCOL_UDP}, false}};
  auto profile = firewall.CurrentProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_TRUE(profile->IsPortOpen(9761, kFwProtocolTcp));
  EXPECT_FALSE(profile->IsPortOpen(9761, kFwProtocolUdp));  // the protocol counts
  EXPECT_FALSE(profile->IsPortOpen(30303, kFwProtocolUdp));
  EXPECT_FALSE(profile->IsPortOpen(16388, kFwProtocolUdp));  // no entry: not open
}

TEST_F(ComFirewallTest, EnablesExistingEntriesOnlyAndOnlyWithTheRights) {
  state.entries = {{{16388, NET_FW_IP_PROTOCOL_UDP}, false},
                   {{30303, NET_FW_IP_PROTOCOL_UDP}, false}};
  auto profile = firewall.CurrentProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_TRUE(profile->EnablePort(16388, kFwProtocolUdp));
  EXPECT_TRUE(profile->IsPortOpen(16388, kFwProtocolUdp));

  EXPECT_FALSE(profile->EnablePort(9761, kFwProtocolTcp));
  EXPECT_EQ(state.entries.size(), 2u);  // no entry was added

  state.may_enable = false;
  EXPECT_FALSE(profile->EnablePort(30303, kFwProtocolUdp));
  EXPECT_FALSE(profile->IsPortOpen(30303, kFwProtocolUdp));
}

// The system's own firewall objects: a profile, when there is one, answers
// for its state without failing the process (the values are the system's).
TEST(ComFirewallSystemTest, RealObjectsAreReleasedCleanly) {
  ComFirewall system;
  if (auto profile = system.CurrentProfile()) {
    (void)profile->FirewallEnabled();
    (void)profile->IsPortOpen(9761, kFwProtocolTcp);
  }
  // COM is left as it was found: a new apartment can be entered here.
  const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_EQ(again, S_OK);
  if (SUCCEEDED(again)) CoUninitialize();
}

}  // namespace
}  // namespace orvo::win32::test
