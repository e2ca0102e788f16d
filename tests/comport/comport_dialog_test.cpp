// "Start" on the COM port path, the port list and the selection dialog's
// events: everything before the unit is reached.
#include "app/session_messages.h"
#include "comport/comport_messages.h"
#include "tests/comport/com_session_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

class ComportDialogTest : public ComSessionTest {
 public:
  void StartWithPorts(const std::vector<std::string>& names) {
    Init();
    for (const auto& name : names) ports.Add(name);
    WriteComPackage(Header("1094", "19759"), ":00000001FF\n");
    dialog->OnBnClickedStart();
  }
  void TickUntilListed() {
    ASSERT_TRUE(loop.RunUntil([&] { return !view.dialog.entries.empty(); }, 5s));
  }
  int DialogEvents(std::string_view kind) const {
    int n = 0;
    for (const auto& e : view.events) n += e.kind == kind;
    return n;
  }
  bool DialogEndedWith(int result) const {
    for (const auto& e : view.events) {
      if (e.kind == "dialog-end")
        return e.value == static_cast<int>(DialogId::kComPort) * 100 + result;
    }
    return false;
  }
};

TEST_F(ComportDialogTest, NoPortRefusesAtStart) {
  StartWithPorts({});
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].caption, "Warning");
  EXPECT_EQ(view.boxes[0].text, msg::kNoUnitConnected);
  EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
  EXPECT_FALSE(view.open_dialog);
  EXPECT_FALSE(view.start_enabled);
  EXPECT_FALSE(dialog->m_bStepping);
}

TEST_F(ComportDialogTest, StartHidesTheWindowAndOpensTheDialog) {
  StartWithPorts({"/dev/ttyUSB0", "/dev/ttyACM0"});
  EXPECT_EQ(view.open_dialog, DialogId::kComPort);
  EXPECT_FALSE(view.window_shown);
  EXPECT_EQ(dialog->m_nState, 23);
  EXPECT_EQ(dialog->m_nLinkIndex, kLinkComPort);
  EXPECT_EQ(dialog->outcome(), Outcome::kRunning);
  TickUntilListed();
  EXPECT_EQ(view.dialog.entries, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM0"}));
}

// Try-Later and the close box end the update as a cancelled dialog does.
TEST_F(ComportDialogTest, TryLaterAndCloseBoxAbort) {
  for (bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "Try-Later");
    dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(view, platform, loop);
    view = HeadlessView();
    ports.Set({});
    StartWithPorts({"/dev/ttyUSB0"});
    TickUntilListed();
    loop.Post([&] { close_box ? dialog->OnComportClosed() : dialog->OnComportTryLater(); });
    ASSERT_TRUE(RunToEnd(5s));
    EXPECT_EQ(dialog->outcome(), Outcome::kAborted);
    EXPECT_EQ(dialog->log(), msg::kUpdateAbort);
    EXPECT_TRUE(DialogEndedWith(kIdCancel));
    EXPECT_TRUE(view.window_shown);
    EXPECT_FALSE(view.start_enabled);
    EXPECT_FALSE(dialog->m_bStepping);
    EXPECT_TRUE(dialog->m_bSerialPath);
  }
}

TEST_F(ComportDialogTest, ConnectWithoutSelectionWarnsOnceThenProceeds) {
  StartWithPorts({"/dev/ttyUSB0"});
  TickUntilListed();
  for (int i = 0; i < 2; ++i) {
    loop.Post([&] { dialog->OnComportConnect(-1); });
    loop.RunUntil([] { return false; }, 200ms);
  }
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, msg::kSelectPortFirst);
  EXPECT_EQ(view.boxes[0].caption, "Warning");
  EXPECT_TRUE(loop.HasTimer(kStepTimerId));  // re-armed after the box
  EXPECT_EQ(dialog->m_nState, 23);

  loop.Post([&] { dialog->OnComportConnect(0); });
  // No port of that name opens: the connection fails, but the choice was taken.
  ASSERT_TRUE(RunToEnd(5s));
  EXPECT_TRUE(DialogEndedWith(kIdOk));
  EXPECT_EQ(dialog->m_com.m_strComPortName, "/dev/ttyUSB0");
  EXPECT_EQ(dialog->log(), msg::kCannotOpenComPort);
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_EQ(view.boxes.size(), 1u);
}

TEST_F(ComportDialogTest, ListFollowsThePortsAndKeepsAnUnchangedList) {
  StartWithPorts({"/dev/ttyUSB0"});
  TickUntilListed();
  const int updates = DialogEvents("dialog-update");
  loop.RunUntil([] { return false; }, 500ms);  // ten unchanged scans
  EXPECT_EQ(DialogEvents("dialog-update"), updates);

  ports.Add("/dev/ttyUSB1");
  loop.RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(view.dialog.entries, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
  ports.Remove("/dev/ttyUSB0");
  loop.RunUntil([] { return false; }, 100ms);
  EXPECT_EQ(view.dialog.entries, (std::vector<std::string>{"/dev/ttyUSB1"}));
  EXPECT_EQ(dialog->m_com.m_nComPortCount, 1);
  EXPECT_EQ(dialog->m_com.m_abComPorts[1], "");

  // A failing scan logs its text on every tick and changes nothing.
  ports.FailWith(std::string(msg::kSerialPortQueryFailed));
  loop.RunUntil([] { return false; }, 120ms);
  EXPECT_GE(Count(msg::kSerialPortQueryFailed), 2);
  EXPECT_EQ(view.dialog.entries, (std::vector<std::string>{"/dev/ttyUSB1"}));
}

TEST_F(ComportDialogTest, TwentyFirstPortIsNotListed) {
  std::vector<std::string> names;
  for (int i = 0; i < 21; ++i) names.push_back("/dev/ttyS" + std::to_string(i));
  StartWithPorts(names);
  TickUntilListed();
  ASSERT_EQ(view.dialog.entries.size(), kMaxComPorts);
  EXPECT_EQ(view.dialog.entries.back(), "/dev/ttyS19");
}

TEST_F(ComportDialogTest, EventsAfterTheDialogEndedAreIgnored) {
  StartWithPorts({"/dev/ttyUSB0"});
  TickUntilListed();
  dialog->OnComportClosed();
  const std::string log = dialog->log();
  dialog->OnComportClosed();
  dialog->OnComportConnect(0);
  dialog->OnComportTryLater();
  EXPECT_EQ(dialog->log(), log);
  EXPECT_EQ(DialogEvents("dialog-end"), 1);
}

}  // namespace
}  // namespace orvo::test
