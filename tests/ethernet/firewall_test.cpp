// The firewall check and how "Start" uses it.
#include <map>
#include <set>

#include "app/session_messages.h"
#include "ethernet/ethernet_messages.h"
#include "ethernet/firewall.h"
#include "tests/ethernet/ethernet_fixture.h"

namespace orvo::test {
namespace {

struct FakeFirewall : Firewall, FirewallProfile {
  std::unique_ptr<FirewallProfile> CurrentProfile() override {
    if (!manager_ok) return nullptr;
    struct Ref : FirewallProfile {
      explicit Ref(FakeFirewall& f) : fw(f) {}
      std::optional<bool> FirewallEnabled() override { return fw.FirewallEnabled(); }
      bool IsPortOpen(std::uint16_t p, int proto) override { return fw.IsPortOpen(p, proto); }
      bool EnablePort(std::uint16_t p, int proto) override { return fw.EnablePort(p, proto); }
      FakeFirewall& fw;
    };
    return std::make_unique<Ref>(*this);
  }
  std::optional<bool> FirewallEnabled() override { return enabled; }
  bool IsPortOpen(std::uint16_t port, int protocol) override {
    auto it = entries.find({port, protocol});
    return it != entries.end() && it->second;
  }
  bool EnablePort(std::uint16_t port, int protocol) override {
    auto it = entries.find({port, protocol});
    if (it == entries.end() || !may_enable) return false;
    it->second = true;
    return true;
  }

  bool manager_ok = true;
  std::optional<bool> enabled = true;
  bool may_enable = true;
  std::map<std::pair<std::uint16_t, int>, bool> entries = {{{9761, kFwProtocolTcp}, true},
                                                           {{30303, kFwProtocolUdp}, true},
                                                           {{16388, kFwProtocolUdp}, true}};
};

class FirewallTest : public EthernetSessionTest {
 protected:
  FirewallTest() { platform.set_firewall(&firewall); }
  FakeFirewall firewall;
};

TEST_F(FirewallTest, FlagsFollowTheFirewallState) {
  struct Case {
    const char* name;
    void (*edit)(FakeFirewall&);
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"off", [](FakeFirewall& f) { f.enabled = false; }, 0x01},
      {"unreadable", [](FakeFirewall& f) { f.enabled = std::nullopt; }, 0x01},
      {"all open", [](FakeFirewall&) {}, 0x1E},
      {"16388 disabled, enabled by the check",
       [](FakeFirewall& f) {
         f.entries[{16388, kFwProtocolUdp}] = false;
       },
       0x1E},
      {"16388 disabled, no rights",
       [](FakeFirewall& f) {
         f.entries[{16388, kFwProtocolUdp}] = false;
         f.may_enable = false;
       },
       0x8C},
      {"9761 missing",
       [](FakeFirewall& f) {
         f.entries.erase({9761, kFwProtocolTcp});
       },
       0x54},
      {"no manager", [](FakeFirewall& f) { f.manager_ok = false; }, 0x00},
  };
  for (const Case& c : cases) {
    firewall = FakeFirewall{};
    c.edit(firewall);
    CheckFirewall(*dialog);
    EXPECT_EQ(dialog->m_eth.m_nFirewallFlags, c.flags) << c.name;
  }
}

TEST_F(FirewallTest, QuestionAnsweredNoRefusesWithTheWarning) {
  WritePackageAndImage(ImageBytes(10));
  firewall.entries.erase({9761, kFwProtocolTcp});
  Init();
  Start();
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(view.boxes.size(), 2u);
  EXPECT_EQ(view.boxes[0].caption, "Confirming");
  EXPECT_EQ(view.boxes[0].buttons, BoxButtons::kYesNo);
  EXPECT_EQ(view.boxes[1].text, msg::kFirewallWarning);
  EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
  EXPECT_FALSE(view.start_enabled);
  EXPECT_FALSE(view.open_dialog.has_value());
}

TEST_F(FirewallTest, QuestionAnsweredYesArmsThePath) {
  WritePackageAndImage(ImageBytes(10));
  firewall.entries.erase({9761, kFwProtocolTcp});
  view.ScriptAnswer(BoxAnswer::kYes);
  Init();
  Start();
  loop.RunUntil([this] { return dialog->m_nState == 3; }, std::chrono::seconds(1));
  EXPECT_EQ(dialog->outcome(), Outcome::kRunning);
  EXPECT_EQ(dialog->m_eth.m_nFirewallFlags & kFwExceptionsInPlace, kFwExceptionsInPlace);
  EXPECT_EQ(view.open_dialog, DialogId::kEthernet);
  EXPECT_FALSE(view.window_shown);
}

TEST_F(EthernetSessionTest, WithoutAFirewallNoQuestionAndOneLogLine) {
  WritePackageAndImage(ImageBytes(10));
  Init();
  Start();
  loop.RunUntil([this] { return dialog->m_nState == 3; }, std::chrono::seconds(1));
  EXPECT_EQ(dialog->m_eth.m_nFirewallFlags, kFwOff);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(view.log, eth_msg::kNoFirewallToCheck);
}

}  // namespace
}  // namespace orvo::test
