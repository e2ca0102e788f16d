// The WMI port list over a stand-in for its COM calls.
#include "comport/win32/wmi_port_lister.h"

#include <gtest/gtest.h>

#include <vector>

#include "comport/comport_messages.h"

namespace orvo::win32::test {
namespace {

// What the stand-in does: the step that fails (0 none, 1 COM, ... 6 the
// query) and the DeviceIDs it lists. The log of calls is kept here.
struct WmiScript {
  int failing_step = 0;
  std::vector<std::wstring> ids;
  std::vector<std::string> calls;
};
WmiScript* g_script = nullptr;

class FakeWmiQuery final : public WmiQuery {
 public:
  HRESULT InitializeCom() override { return Step(1, "com"); }
  HRESULT InitializeSecurity() override { return Step(2, "security"); }
  HRESULT CreateLocator() override { return Step(3, "locator"); }
  HRESULT ConnectServer() override { return Step(4, "connect"); }
  HRESULT SetProxyBlanket() override { return Step(5, "blanket"); }
  HRESULT ExecQuery() override { return Step(6, "query"); }
  bool NextDeviceId(std::wstring& id) override {
    if (next_ >= g_script->ids.size()) return false;
    id = g_script->ids[next_++];
    return true;
  }
  void Finish() override { g_script->calls.push_back("finish"); }

 private:
  HRESULT Step(int step, const char* name) {
    g_script->calls.push_back(name);
    return step == g_script->failing_step ? E_FAIL : S_OK;
  }
  std::size_t next_ = 0;
};

std::unique_ptr<WmiQuery> MakeFake() {
  return std::make_unique<FakeWmiQuery>();
}

class WmiPortListerTest : public ::testing::Test {
 protected:
  WmiPortListerTest() { g_script = &script; }
  ~WmiPortListerTest() override { g_script = nullptr; }

  WmiScript script;
  WmiPortLister lister{&MakeFake};
  std::vector<std::string> names;
  std::string failure;
};

TEST_F(WmiPortListerTest, EachFailingStepLogsItsLineAndUndoesTheStepsBefore) {
  struct Case {
    int step;
    std::string_view line;
    std::size_t calls;  // steps made, plus the finish after COM is up
  };
  const Case cases[] = {
      {1, msg::kComInitFailed, 1},      {2, msg::kComSecurityFailed, 3},
      {3, msg::kWbemLocatorFailed, 4},  {4, msg::kCimv2ConnectFailed, 5},
      {5, msg::kProxyBlanketFailed, 6}, {6, msg::kSerialPortQueryFailed, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    script = WmiScript{c.step, {L"COM3"}, {}};
    names.clear();
    EXPECT_FALSE(lister.ListPorts(names, failure));
    EXPECT_EQ(failure, c.line);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(script.calls.size(), c.calls);
    // Nothing to undo when COM did not start; otherwise finish comes last.
    EXPECT_EQ(script.calls.back() == "finish", c.step != 1);
  }
}

TEST_F(WmiPortListerTest, ListsPortsInWmiOrderAndFinishes) {
  script.ids = {L"COM12", L"COM3", L"COM200"};
  ASSERT_TRUE(lister.ListPorts(names, failure));
  EXPECT_EQ(names, (std::vector<std::string>{"COM12", "COM3", "COM200"}));
  EXPECT_EQ(script.calls, (std::vector<std::string>{"com", "security", "locator", "connect",
                                                    "blanket", "query", "finish"}));
}

TEST_F(WmiPortListerTest, NoPortIsAnEmptyListNotAFailure) {
  EXPECT_TRUE(lister.ListPorts(names, failure));
  EXPECT_TRUE(names.empty());
}

TEST_F(WmiPortListerTest, TwentyPortsAtMost) {
  for (int i = 1; i <= 21; ++i) script.ids.push_back(L"COM" + std::to_wstring(i));
  ASSERT_TRUE(lister.ListPorts(names, failure));
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.back(), "COM20");
}

TEST(PortNameFromDeviceIdTest, NumberReadAsTheSystemListHasAlwaysBeenRead) {
  // Kept in 8 bits (COM300), read in 16-bit arithmetic (70000 & 0xFFFF is
  // 4464), and no digit check ('X' - 48 is 40).
  const std::pair<std::wstring_view, const char*> cases[] = {
      {L"COM1", "COM1"},   {L"COM12", "COM12"},  {L"COM255", "COM255"},
      {L"COM256", "COM0"}, {L"COM300", "COM44"}, {L"COMX", "COM40"},
      {L"COM", "COM0"},    {L"CO", "COM0"},      {L"COM70000", "COM112"},
  };
  for (const auto& [id, name] : cases) {
    EXPECT_EQ(PortNameFromDeviceId(id), name) << std::string(id.begin(), id.end());
  }
}

// Every step of the real query succeeds (under Wine too, where the list is
// empty or holds the test's own ports) and every name it gives is a COM port.
TEST(WmiPortListerSystemTest, RealQueryListsComPorts) {
  WmiPortLister lister;
  std::vector<std::string> names;
  std::string failure;
  ASSERT_TRUE(lister.ListPorts(names, failure)) << failure;
  EXPECT_TRUE(failure.empty()) << failure;
  for (const std::string& name : names) EXPECT_EQ(name.rfind("COM", 0), 0u) << name;
}

}  // namespace
}  // namespace orvo::win32::test
