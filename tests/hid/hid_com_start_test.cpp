// Whole HID updates that start without the bootloader: the user picks the
// unit's COM port, the unit's application is connected, enabled and told to
// start its bootloader, which must then appear as a HID device.
#include <functional>

#include "app/session_messages.h"
#include "comport/comport_messages.h"
#include "hid/hid_messages.h"
#include "sim/links/sim_port_lister.h"
#include "sim/links/sim_serial.h"
#include "sim/units/hid_unit.h"
#include "tests/hid/hid_update_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOtherPort = "/dev/ttyS4";  // nothing answers there
constexpr const char* kUnitPort = "/dev/ttyACM0";
constexpr int kUnitIndex = 1;

class HidComStartTest : public HidUpdateTest {
 protected:
  HidComStartTest() {
    platform.set_serial(&serial);
    platform.set_ports(&ports);
    MakeSession();
    serial.AddPort(kOtherPort, nullptr);
    ports.Set({kOtherPort, kUnitPort});
  }
  // The session goes first: its port and HID connection lead to the backends
  // and the unit below.
  ~HidComStartTest() override { dialog.reset(); }

  void AttachUnit(sim::HidUnitConfig config = {}) {
    unit = std::make_unique<sim::HidUnitModel>(std::move(config), hid);
    serial.AddPort(kUnitPort, unit.get());
  }

  // Initialises the session, presses "Start" and ticks until the dialog
  // lists the ports.
  void StartAndWaitForList() {
    dialog->OnInitDialog();
    view.boxes.clear();  // the socket layer's box: this platform has none
    loop.RunUntil([] { return false; }, 2 * kStepPeriod);
    dialog->OnBnClickedStart();
    ASSERT_TRUE(loop.RunUntil([&] { return !view.dialog.entries.empty(); }, 5s));
  }

  Outcome RunToEnd(Duration limit = std::chrono::minutes(5)) {
    loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, limit);
    return dialog->outcome();
  }

  // Picks the unit's port in the dialog and runs the update to its end.
  Outcome ConnectAndRun(int index = kUnitIndex) {
    StartAndWaitForList();
    loop.Post([this, index] { dialog->OnComportConnect(index); });
    return RunToEnd();
  }

  int LogCount(std::string_view line) const {
    const auto lines = LogLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  int DialogEnds(int result) const {
    int n = 0;
    for (const auto& e : view.events) {
      n += e.kind == "dialog-end" && e.value == static_cast<int>(DialogId::kComPort) * 100 + result;
    }
    return n;
  }

  sim::SimSerialBackend serial{clock};
  sim::SimPortLister ports;
  std::unique_ptr<sim::HidUnitModel> unit;
};

// ---- Whole runs from "Start" -------------------------------------------

struct RunCase {
  const char* name;
  std::string enable_payload;  // in the package
  std::function<void(sim::HidUnitConfig&)> setup;
  std::function<void(sim::FaultPlan&)> faults;
  Outcome outcome;
  std::uint16_t end_state;
  std::vector<std::string> log;  // in this order
  std::string_view box;          // the "User Action" box the run ends with
  int bootloader_starts;
};

const std::vector<std::string> kStartedLog = {"connected with unit app.", "Enablement!",
                                              "Rebooting System!", "Detecting bootloader......",
                                              "HID-USB device(bootloader) detected"};

std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

std::vector<RunCase> RunCases() {
  const std::vector<std::string> success =
      Then(kStartedLog, {"Device family Code is OK.", "Erase Finished!", "Programming Complete!",
                         "Verification Complete!", "Update Complete!"});
  auto none = [](auto&) {};
  const std::vector<std::string> never = {
      "connected with unit app.", "Enablement!", "Rebooting System!", "Detecting bootloader......",
      "Please close this program, cycle the device power then start again!"};
  return {
      {"PasswordEnable", "PWD=1234", none, none, Outcome::kSucceeded, 9, success,
       msg::kHidUpdateCompleteBox, 1},
      {"PlainEnable", "EN", none, none, Outcome::kSucceeded, 9, success, msg::kHidUpdateCompleteBox,
       1},
      {"BootloaderAppearsLate", "PWD=1234", [](auto& c) { c.bootloader_delay = 700ms; }, none,
       Outcome::kSucceeded, 9, success, msg::kHidUpdateCompleteBox, 1},
      {"BootloaderNeverAppears", "PWD=1234", [](auto& c) { c.bootloader_delay.reset(); }, none,
       Outcome::kFailed, 12, never, msg::kHidCyclePowerBox, 1},
      {"BootloaderTooLate", "PWD=1234", [](auto& c) { c.bootloader_delay = 3s; }, none,
       Outcome::kFailed, 12, never, msg::kHidCyclePowerBox, 1},
      // The error reply is shorter than the eighth byte that a password
      // reply is judged by.
      {"WrongPassword",
       "PWD=4321",
       none,
       none,
       Outcome::kFailed,
       10,
       {"connected with unit app.", "Error Returned, Cannot enable!"},
       msg::kHidUpdateAbortBox,
       0},
      {"PlainEnableRefused",
       "EN",
       [](auto& c) { c.application.enable_payload = "ENABLE"; },  // "EN" is not its command
       none,
       Outcome::kFailed,
       10,
       {"connected with unit app.", "Error Returned, Cannot enable!"},
       msg::kHidUpdateAbortBox,
       0},
      {"EnableUnanswered",
       "PWD=1234",
       none,
       [](auto& f) {
         f.Add({sim::UnitCommand::kEnable, sim::FaultKind::kDrop});
       },
       Outcome::kFailed,
       10,
       {"connected with unit app.", "No respond from unit,  Cannot enable!"},
       msg::kHidUpdateAbortBox,
       0},
      {"ApplicationSilent",
       "PWD=1234",
       none,
       // Every connect line is taken, none answered.
       [](auto& f) {
         f.Add({sim::UnitCommand::kConnect, sim::FaultKind::kDrop, 1, 0});
       },
       Outcome::kFailed,
       10,
       {"No responds from unit app."},
       msg::kHidUpdateAbortBox,
       0},
  };
}

class HidComStartRunTest : public HidComStartTest,
                           public ::testing::WithParamInterface<std::tuple<RunCase, Pacing>> {};

TEST_P(HidComStartRunTest, EndsAsTheUnitAnswers) {
  const RunCase& c = std::get<0>(GetParam());
  dialog->m_options.pacing = std::get<1>(GetParam());
  HidPackageSpec pkg{0x1000, 0x13FF, {}, {}};
  pkg.enable_payload = c.enable_payload;
  const std::vector<std::uint8_t> image = WritePackage(pkg);
  sim::HidUnitConfig config;
  c.setup(config);
  AttachUnit(config);
  c.faults(unit->application().faults());

  EXPECT_EQ(ConnectAndRun(), c.outcome) << dialog->log();
  ExpectLogInOrder(c.log);
  EXPECT_EQ(dialog->m_nState, c.end_state);
  EXPECT_TRUE(BoxShown("User Action", c.box)) << dialog->log();
  EXPECT_EQ(unit->bootloader_starts(), c.bootloader_starts);
  EXPECT_FALSE(view.start_enabled);
  EXPECT_EQ(dialog->m_pPackageFile, nullptr);
  EXPECT_EQ(hid.OpenCount(), 0u);
  // One attempt at the application: the HID path has no retries of its own.
  EXPECT_EQ(unit->application().CommandCount(sim::UnitCommand::kConnect), 1);
  EXPECT_LE(LogCount("No responds from unit app."), 1);
  if (c.outcome == Outcome::kSucceeded) {
    EXPECT_EQ(unit->bootloader().FlashRange(pkg.offset, pkg.end_address + 1), image);
    EXPECT_EQ(unit->bootloader().resets(), 1);
    EXPECT_TRUE(unit->application().enabled());
    EXPECT_EQ(view.progress, 100);
  } else {
    EXPECT_FALSE(LogHas("Update Complete!"));
    EXPECT_FALSE(BoxShown("User Action", msg::kHidUpdateCompleteBox));
    EXPECT_EQ(unit->bootloader().resets(), 0);
  }
  // The port chosen was the unit's; the other one was never opened.
  EXPECT_EQ(dialog->m_com.m_strComPortName, kUnitPort);
  EXPECT_FALSE(serial.IsOpen(kOtherPort));
}

INSTANTIATE_TEST_SUITE_P(Runs, HidComStartRunTest,
                         ::testing::Combine(::testing::ValuesIn(RunCases()),
                                            ::testing::Values(Pacing::kExact, Pacing::kFast)),
                         [](const auto& p) {
                           return std::string(std::get<1>(p.param) == Pacing::kFast ? "Fast" : "") +
                                  std::get<0>(p.param).name;
                         });

class HidDetectWaitTest : public HidComStartTest, public ::testing::WithParamInterface<Pacing> {};

// The 20 ticks after "Detecting bootloader......" are counted on the step
// timer: the box comes about a second later, not at once and not never.
// Reply-driven pacing waits by the clock for the same second.
TEST_P(HidDetectWaitTest, TheBootloaderIsAwaitedTwentyTicks) {
  dialog->m_options.pacing = GetParam();
  WritePackage({0x1000, 0x13FF, {}, {}});
  sim::HidUnitConfig config;
  config.bootloader_delay.reset();
  AttachUnit(config);
  StartAndWaitForList();
  loop.Post([this] { dialog->OnComportConnect(kUnitIndex); });
  ASSERT_TRUE(loop.RunUntil([&] { return LogHas("Detecting bootloader......"); }, 1min));
  const Duration detecting = clock.Now();
  ASSERT_TRUE(loop.RunUntil([&] { return !view.boxes.empty(); }, 1min));
  const Duration waited = clock.Now() - detecting;
  EXPECT_GE(waited, 20 * kStepPeriod);
  EXPECT_LT(waited, 21 * kStepPeriod);
  EXPECT_EQ(view.boxes.back().text, msg::kHidCyclePowerBox);
  ASSERT_EQ(RunToEnd(), Outcome::kFailed);
  EXPECT_EQ(dialog->m_nState, 12);
  EXPECT_FALSE(dialog->m_bStepping);
}

INSTANTIATE_TEST_SUITE_P(Paces, HidDetectWaitTest, ::testing::Values(Pacing::kExact, Pacing::kFast),
                         [](const auto& p) {
                           return std::string(p.param == Pacing::kFast ? "Fast" : "Exact");
                         });

TEST_F(HidComStartTest, NoPortAtStartRefuses) {
  WritePackage({0x1000, 0x13FF, {}, {}});
  ports.Set({});
  dialog->OnInitDialog();
  view.boxes.clear();
  dialog->OnBnClickedStart();
  EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].caption, "Warning");
  EXPECT_EQ(view.boxes[0].text, msg::kNoUnitConnected);
  EXPECT_FALSE(view.open_dialog);
  EXPECT_FALSE(view.start_enabled);
  EXPECT_FALSE(dialog->m_bStepping);
  EXPECT_TRUE(dialog->m_bSerialPath);
  EXPECT_EQ(dialog->m_pPackageFile, nullptr);
}

// ---- The selection dialog in this flow ----------------------------------

TEST_F(HidComStartTest, StartOpensTheDialogOnStateZero) {
  WritePackage({0x1000, 0x13FF, {}, {}});
  AttachUnit();
  StartAndWaitForList();
  EXPECT_EQ(view.open_dialog, DialogId::kComPort);
  EXPECT_FALSE(view.window_shown);
  EXPECT_EQ(view.dialog.entries, (std::vector<std::string>{kOtherPort, kUnitPort}));
  EXPECT_EQ(dialog->m_nState, 0);
  EXPECT_TRUE(dialog->m_bHidPath);
  EXPECT_FALSE(dialog->m_bSerialPath);
  EXPECT_EQ(dialog->m_nLinkIndex, kLinkNone);
  EXPECT_NE(dialog->m_pPackageFile, nullptr);
  EXPECT_EQ(dialog->outcome(), Outcome::kRunning);
}

// The dialog's end hands the chosen port to state 1 of this flow, not to the
// COM port path's connection state.
TEST_F(HidComStartTest, ConnectEndsTheDialogIntoStateOne) {
  WritePackage({0x1000, 0x13FF, {}, {}});
  AttachUnit();
  StartAndWaitForList();
  loop.Post([this] { dialog->OnComportConnect(kUnitIndex); });
  ASSERT_TRUE(loop.RunUntil([&] { return !view.open_dialog; }, 5s));
  EXPECT_EQ(DialogEnds(kIdOk), 1);
  EXPECT_EQ(dialog->m_nState, 1);
  EXPECT_EQ(dialog->m_com.m_strComPortName, kUnitPort);
  EXPECT_TRUE(dialog->m_bStepping);
  EXPECT_FALSE(dialog->m_bSerialPath);
  EXPECT_TRUE(view.window_shown);
  EXPECT_NE(dialog->m_pPackageFile, nullptr);
  EXPECT_EQ(dialog->outcome(), Outcome::kRunning);
  EXPECT_EQ(dialog->log(), "");
}

TEST_F(HidComStartTest, ConnectWithoutSelectionWarnsOnceThenProceeds) {
  const auto image = WritePackage({0x1000, 0x13FF, {}, {}});
  AttachUnit();
  StartAndWaitForList();
  loop.Post([this] { dialog->OnComportConnect(-1); });
  loop.RunUntil([] { return false; }, 5 * kStepPeriod);
  loop.Post([this] { dialog->OnComportConnect(-1); });
  loop.RunUntil([] { return false; }, 5 * kStepPeriod);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].caption, "Warning");
  EXPECT_EQ(view.boxes[0].text, msg::kSelectPortFirst);
  EXPECT_EQ(view.open_dialog, DialogId::kComPort);
  EXPECT_EQ(dialog->m_nState, 0);
  loop.Post([this] { dialog->OnComportConnect(kUnitIndex); });
  EXPECT_EQ(RunToEnd(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(unit->bootloader().FlashRange(0x1000, 0x1400), image);
}

// Try-Later and the close box end the update as a cancelled dialog does:
// "Update Abort!", the session disarmed, the package closed, no box.
TEST_F(HidComStartTest, TryLaterAndCloseBoxAbort) {
  for (bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "Try-Later");
    view = HeadlessView();
    dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(view, platform, loop);
    WritePackage({0x1000, 0x13FF, {}, {}});
    AttachUnit();
    StartAndWaitForList();
    loop.Post([&] { close_box ? dialog->OnComportClosed() : dialog->OnComportTryLater(); });
    ASSERT_EQ(RunToEnd(5s), Outcome::kAborted);
    EXPECT_EQ(dialog->log(), msg::kUpdateAbort);
    EXPECT_EQ(DialogEnds(kIdCancel), 1);
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_TRUE(view.window_shown);
    EXPECT_FALSE(view.start_enabled);
    EXPECT_FALSE(dialog->m_bStepping);
    EXPECT_TRUE(dialog->m_bSerialPath);
    EXPECT_EQ(dialog->m_pPackageFile, nullptr);
    EXPECT_EQ(unit->application().CommandCount(sim::UnitCommand::kConnect), 0);
    EXPECT_FALSE(serial.IsOpen(kUnitPort));
    // Nothing steps afterwards.
    loop.RunUntil([] { return false; }, 20 * kStepPeriod);
    EXPECT_EQ(dialog->log(), msg::kUpdateAbort);
  }
}

// A port that cannot be opened ends the run at once with the abort box.
TEST_F(HidComStartTest, APortThatCannotOpenAborts) {
  WritePackage({0x1000, 0x13FF, {}, {}});
  AttachUnit();
  serial.SetOpenElsewhere(kUnitPort, true);
  EXPECT_EQ(ConnectAndRun(), Outcome::kFailed);
  ExpectLogInOrder({"Cannot open or configurate selected COM port."});
  EXPECT_TRUE(BoxShown("User Action", msg::kHidUpdateAbortBox));
  EXPECT_EQ(dialog->m_nState, 10);
  EXPECT_EQ(dialog->m_pPackageFile, nullptr);
}

}  // namespace
}  // namespace orvo::test
