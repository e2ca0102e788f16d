// The COM port path with protocol 1094, end to end on the virtual clock: the
// selection dialog, the unit's application over the chosen port, and the
// AN1094 bootloader's rows, configuration, read-back and reset.
#include <functional>
#include <map>

#include "comport/comport_messages.h"
#include "package/package_header.h"
#include "serial_engine/serial_messages.h"
#include "tests/comport/com_session_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kUnitId = 0x4D2F;
constexpr const char* kUnitIdText = "19759";

std::vector<std::uint32_t> Pattern(std::uint32_t seed, std::size_t count) {
  std::vector<std::uint32_t> values;
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back((seed * 0x10101u + static_cast<std::uint32_t>(i) * 0x3571u) & 0xFFFFFF);
  }
  return values;
}

// Row 0 (its first instructions are the package's own jump), rows 30 and 31,
// and part of row 100.
std::string Body() {
  return ComSessionTest::Instructions(0, Pattern(1, 32)) +
         ComSessionTest::Instructions(0x780, Pattern(2, 64)) +
         ComSessionTest::Instructions(100 * 64, Pattern(3, 8)) + ":00000001FF\n";
}

sim::UnitConfig UnitFor1094() {
  sim::UnitConfig config;
  config.bootloader = sim::UnitBootProtocol::kAn1094;
  config.device_id = kUnitId;
  return config;
}

RowImage PackageImage(const std::filesystem::path& dir) {
  RowImage image;
  InitRowImage(image);
  auto file = PackageFile::Open(dir / kPackageFileName);
  PackageHeader header;
  ReadPackageHeader(*file, header);
  EXPECT_EQ(LoadRowImage(image, *file), kRowImageLoaded);
  PackRowImage(image);
  return image;
}

class An1094SessionTest : public ComSessionTest {};

TEST_F(An1094SessionTest, UpdatesTheUnitToThePackagesImage) {
  Init();
  AttachUnit(UnitFor1094());
  WriteComPackage(Header("1094", kUnitIdText), Body());
  StartAndConnect();
  ASSERT_TRUE(RunToEnd());

  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  EXPECT_TRUE(LogInOrder(
      dialog->log(), {msg::kConnectedWithApp, msg::kReadDataFileHeader, msg::kConnectingToSystem,
                      msg::kEnablement, msg::kRebootingSystem, msg::kReadingTargetDeviceId,
                      "Found ID: 0x4d2f\r\n", msg::kReadingFileDone, msg::kComProgramming,
                      msg::kProgrammingCodeComplete, msg::kVerifyComplete, msg::kResetUnitDone}));
  EXPECT_EQ(view.progress, 100);
  EXPECT_EQ(view.label, "Verifying Address: 001900");
  EXPECT_FALSE(view.start_enabled);
  EXPECT_TRUE(view.window_shown);
  loop.RunUntil([] { return false; }, 200ms);  // state 12 runs on the next tick
  EXPECT_FALSE(serial.IsOpen(kPort));

  const RowImage image = PackageImage(dir.path());
  const auto* boot = unit->an1094();
  int used = 0;
  for (std::uint32_t r = 0; r < kImageRows; ++r) {
    const auto row = boot->Row(r);
    if (r >= sim::kAn1094BootFirstRow && r < sim::kAn1094BootFirstRow + sim::kAn1094BootRows) {
      EXPECT_EQ(row[0], 0x00) << "bootloader row " << r;
      continue;
    }
    std::array<std::uint8_t, kRowPackedBytes> expected = image.rows[r].m_abPacked;
    if (r == 0)
      std::copy(sim::kAn1094ResetJump.begin(), sim::kAn1094ResetJump.end(), expected.begin());
    if (!image.rows[r].m_bEmpty) ++used;
    EXPECT_EQ(row, expected) << "row " << r;
  }
  EXPECT_EQ(used, 4);
  // The package's own jump differs from the unit's: the unit's was kept.
  EXPECT_FALSE(std::equal(sim::kAn1094ResetJump.begin(), sim::kAn1094ResetJump.end(),
                          image.rows[0].m_abPacked.begin()));
  EXPECT_EQ(unit->an1094()->config_records().size(), 7u);
  EXPECT_EQ(unit->CommandCount(sim::UnitCommand::kBootWrite), 4);
  EXPECT_EQ(unit->CommandCount(sim::UnitCommand::kBootRead), 1 + 4);
  EXPECT_EQ(unit->restarts(), 1);
}

struct FailureCase {
  const char* name;
  std::function<void(sim::UnitConfig&, std::string& body)> setup;
  std::vector<std::string_view> texts;
  std::function<void(const sim::UnitModel&)> check;
};

TEST_F(An1094SessionTest, FailuresEndWithTheirMessages) {
  using sim::Fault;
  using sim::FaultKind;
  using sim::UnitCommand;
  const std::vector<FailureCase> cases = {
      {"wrong device id",
       [](sim::UnitConfig& c, std::string&) { c.device_id = 0x1234; },
       {msg::kReadingTargetDeviceId, msg::kFailToGetDeviceId},
       [](const sim::UnitModel& u) { EXPECT_EQ(u.CommandCount(UnitCommand::kBootVersion), 4); }},
      {"bad acknowledge of the second row",
       [](sim::UnitConfig&, std::string&) {},
       {msg::kComProgramming, msg::kFailToGetAck, msg::kComProgrammingError},
       [](const sim::UnitModel& u) { EXPECT_EQ(u.CommandCount(UnitCommand::kBootWrite), 2); }},
      {"first row never read",
       [](sim::UnitConfig&, std::string&) {},
       {msg::kReadingFileDone, msg::kFailToReadPm},
       [](const sim::UnitModel& u) { EXPECT_EQ(u.CommandCount(UnitCommand::kBootRead), 4); }},
      {"configuration record unacknowledged",
       [](sim::UnitConfig&, std::string&) {},
       {msg::kProgrammingCodeComplete, msg::kCmCommandError},
       [](const sim::UnitModel& u) {
         EXPECT_EQ(u.CommandCount(UnitCommand::kBootOther), 3);
         EXPECT_EQ(u.restarts(), 0);
       }},
      {"row acknowledged but never written",
       [](sim::UnitConfig&, std::string&) {},
       {msg::kProgrammingCodeComplete, msg::kDataDifferent, msg::kVerifyError},
       [](const sim::UnitModel& u) { EXPECT_EQ(u.restarts(), 0); }},
  };
  // Faults by case name, planned once the unit exists.
  const std::map<std::string, Fault> faults = {
      {"bad acknowledge of the second row", {UnitCommand::kBootWrite, FaultKind::kCorrupt, 2, 1}},
      {"first row never read", {UnitCommand::kBootRead, FaultKind::kDrop, 1, 0}},
      {"configuration record unacknowledged", {UnitCommand::kBootOther, FaultKind::kDrop, 3, 1}},
      {"row acknowledged but never written",
       {UnitCommand::kBootWrite, FaultKind::kFailWrite, 3, 1}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;
    VirtualClock case_clock;
    StopSignal case_stop;
    EngineLoop case_loop(case_clock, case_stop);
    sim::SimSerialBackend case_serial(case_clock);
    sim::SimPortLister case_ports;
    BasicPlatform case_platform(case_clock, case_stop, case_dir.path(), "orvo-test");
    case_platform.set_serial(&case_serial);
    case_platform.set_ports(&case_ports);
    HeadlessView case_view;
    COrvoFirmwareUpdaterDlg session(case_view, case_platform, case_loop);

    sim::UnitConfig config = UnitFor1094();
    std::string body = Body();
    c.setup(config, body);
    sim::UnitModel model(config);
    if (auto f = faults.find(c.name); f != faults.end()) model.faults().Add(f->second);
    case_serial.AddPort(kPort, &model);
    case_ports.Add(kPort);
    WritePackage(case_dir.path(), PlainHeader(Header("1094", kUnitIdText)) + body);

    session.OnInitDialog();
    session.OnBnClickedStart();
    ASSERT_TRUE(case_loop.RunUntil([&] { return !case_view.dialog.entries.empty(); }, 5s));
    case_loop.Post([&] { session.OnComportConnect(0); });
    ASSERT_TRUE(case_loop.RunUntil([&] { return IsFinal(session.outcome()); }, 30min));

    EXPECT_EQ(session.outcome(), Outcome::kFailed);
    EXPECT_TRUE(LogInOrder(session.log(), c.texts));
    EXPECT_EQ(session.log().find(msg::kResetUnitDone), std::string::npos);
    case_loop.RunUntil([] { return false; }, 200ms);
    EXPECT_FALSE(case_serial.IsOpen(kPort));
    c.check(model);
  }
}

TEST_F(An1094SessionTest, SilentApplicationGetsSixAttempts) {
  Init();
  sim::UnitConfig config = UnitFor1094();
  config.start_in_bootloader = true;
  AttachUnit(config);
  WriteComPackage(Header("1094", kUnitIdText), Body());
  StartAndConnect();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_EQ(Count(msg::kNoResponseFromApp), 6);
  EXPECT_EQ(Count(msg::kReadDataFileHeader), 0);
}

// What the row image would write wrongly is refused at "Start": the COM
// port is never chosen and the unit hears nothing.
TEST_F(An1094SessionTest, PackagesTheRowImageWouldMiswriteAreRefusedAtStart) {
  std::string damaged = Body();
  // One data digit of line 12 (the second record), checksum left alone.
  std::size_t line12 = damaged.find('\n') + 1;
  damaged[line12 + 9] = damaged[line12 + 9] == '0' ? '1' : '0';
  const std::pair<std::string, std::string> cases[] = {
      {ComSessionTest::Instructions(0x100, Pattern(4, 8)) + Body(),
       "Package error at line 11: data at words 0x100 to 0x10F reaches the bootloader's "
       "protected words"},
      // Starts at word 0xFE, below the protected words, and runs into them.
      {ComSessionTest::Instructions(0xFE, Pattern(4, 8)) + Body(),
       "Package error at line 11: data at words 0xFE to 0x10D reaches the bootloader's "
       "protected words"},
      {ComSessionTest::HexLine(2, 0, {0x10, 0x00}) + Body(),
       "Package error at line 11: unknown record type 02"},
      {damaged, "Package error at line 12: wrong checksum"},
  };
  Init();
  sim::UnitModel& model = AttachUnit(UnitFor1094());
  for (const auto& [body, refusal] : cases) {
    SCOPED_TRACE(refusal);
    WriteComPackage(Header("1094", kUnitIdText), body);
    dialog->m_bStartEnabled = true;  // the previous refusal disabled it
    dialog->OnBnClickedStart();
    EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
    EXPECT_TRUE(dialog->log().starts_with(refusal)) << dialog->log();
    EXPECT_NE(view.open_dialog, DialogId::kComPort);
    for (int command = 0; command < static_cast<int>(sim::UnitCommand::kCount); ++command) {
      EXPECT_EQ(model.CommandCount(static_cast<sim::UnitCommand>(command)), 0) << command;
    }
  }
}

TEST_F(An1094SessionTest, EndAddressBelowSixtyDoesNotStopTheBar) {
  Init();
  AttachUnit(UnitFor1094());
  HeaderFields fields = Header("1094", kUnitIdText);
  fields.offset = "0000";
  fields.end_address = "0010";
  WriteComPackage(fields, Body());
  StartAndConnect();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  for (int pos : view.progress_history) EXPECT_LE(pos, 100);
  EXPECT_EQ(view.progress, 100);
}

}  // namespace
}  // namespace orvo::test
