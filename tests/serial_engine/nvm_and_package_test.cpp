// NVM updates, and packages refused before the unit is touched.
#include <gtest/gtest.h>

#include <functional>

#include "sim/faults/link_faults.h"
#include "tests/package/record_text.h"
#include "tests/serial_engine/serial_update_fixture.h"

namespace orvo::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::UnitCommand;

sim::UnitConfig Unit1310() {
  sim::UnitConfig config;
  config.device_id = 674;
  return config;
}

PackageSpec NvmPackage(std::vector<std::string> body) {
  PackageSpec pkg;
  pkg.protocol = "485";
  pkg.body = std::move(body);
  return pkg;
}

TEST_F(SerialUpdateTest, NvmUpdateSendsEveryAnnouncedLine) {
  MakeUnit(Unit1310());
  WritePackage(NvmPackage({"N=2", "W12", "W34"}));
  EXPECT_EQ(RunUpdate(), Outcome::kSucceeded) << dialog->log();
  ExpectLogInOrder({"Read Data File Header!", "Connecting to System!", "Enablement!",
                    "Updating NVM, Please Wait...", "Update NVM Completed!"});
  EXPECT_FALSE(LogHas("Rebooting System!"));
  EXPECT_EQ(unit->nvm_lines(), (std::vector<std::string>{"W12", "W34"}));
  EXPECT_EQ(view.progress_history.back(), 100);
  EXPECT_FALSE(dialog->m_bStepping);
  EXPECT_FALSE(view.start_enabled);
}

TEST_F(SerialUpdateTest, NvmLineBusyThreeTimesIsNamedAndTheUpdateDoesNotSucceed) {
  MakeUnit(Unit1310());
  unit->faults().Add({UnitCommand::kNvmLine, FaultKind::kBusy, 1, 3});
  WritePackage(NvmPackage({"N=2", "W12", "W34"}));
  EXPECT_EQ(RunUpdate(), Outcome::kFailed) << dialog->log();
  ExpectLogInOrder({"Updating NVM, Please Wait...", "NVM command not applied, unit busy: :01W12E5",
                    "Update NVM Completed!"});
  EXPECT_EQ(unit->nvm_lines(), (std::vector<std::string>{"W34"}));
}

struct NvmFailureCase {
  const char* name;
  std::vector<std::string> body;
  std::vector<Fault> faults;
  std::string line;
  std::size_t applied;
};

class NvmFailureTest : public SerialUpdateTest,
                       public ::testing::WithParamInterface<NvmFailureCase> {};

TEST_P(NvmFailureTest, EndsWithItsMessage) {
  const auto& c = GetParam();
  MakeUnit(Unit1310());
  for (const auto& fault : c.faults) unit->faults().Add(fault);
  WritePackage(NvmPackage(c.body));
  EXPECT_EQ(RunUpdate(), Outcome::kFailed);
  ExpectLogInOrder({"Enablement!", c.line});
  EXPECT_FALSE(LogHas("Update NVM Completed!"));
  EXPECT_EQ(unit->nvm_lines().size(), c.applied);
}

INSTANTIATE_TEST_SUITE_P(Nvm, NvmFailureTest,
                         ::testing::Values(NvmFailureCase{
                             "error_reply",
                             {"N=2", "W12", "W34"},
                             {{UnitCommand::kNvmLine, FaultKind::kRefuse, 2, 1}},
                             "Update NVM Error. Abort!",
                             1}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The line repeats the unit's answer to the first settings line, and the
// unit refuses the last one. The copy must not stand in for the answer to a
// later line: in either pacing the refusal is seen and the update fails.
class NvmRepeatedAnswerTest : public SerialUpdateTest,
                              public ::testing::WithParamInterface<Pacing> {};

TEST_P(NvmRepeatedAnswerTest, ACopiedAnswerDoesNotHideTheLastLinesRefusal) {
  MakeUnit(Unit1310());
  unit->faults().Add({UnitCommand::kNvmLine, FaultKind::kRefuse, 3, 1});
  WritePackage(NvmPackage({"N=3", "W12", "W34", "W56"}));
  sim::LinkFaultInjector line;
  sim::FaultyDeviceModel faulty(*unit, line);
  dialog->m_options.pacing = GetParam();
  StartOn(faulty);
  bool armed = false;
  loop.RunUntil(
      [&] {
        if (!armed && dialog->m_nState == 21 && dialog->m_bProgramStarted) {
          armed = true;
          line.Arm(sim::LinkFault::kDuplicate, 1);
        }
        return IsFinal(dialog->outcome());
      },
      run_limit);
  EXPECT_EQ(line.hits(), 1);
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed) << dialog->log();
  EXPECT_TRUE(LogHas("Update NVM Error. Abort!")) << dialog->log();
  EXPECT_FALSE(LogHas("Update NVM Completed!"));
  EXPECT_EQ(unit->nvm_lines(), (std::vector<std::string>{"W12", "W34"}));
}

INSTANTIATE_TEST_SUITE_P(Pacings, NvmRepeatedAnswerTest,
                         ::testing::Values(Pacing::kExact, Pacing::kFast), [](const auto& pacing) {
                           return std::string(pacing.param == Pacing::kFast ? "fast" : "exact");
                         });

std::vector<std::string> Body1310(std::vector<std::string> middle) {
  std::vector<std::string> body;
  for (int i = 0; i < 4; ++i) {
    body.push_back(Record(0, static_cast<std::uint16_t>(0x800 + 16 * i),
                          Bytes(16, static_cast<std::uint8_t>(i))));
  }
  body.insert(body.end(), middle.begin(), middle.end());
  body.push_back(Record(1, 0, {}));
  return body;
}

std::string Damaged(std::string line) {
  line[line.size() - 1] = line.back() == '0' ? '1' : '0';
  return line;
}

struct RefusedCase {
  const char* name;
  std::function<PackageSpec()> pkg;
  std::string line;
};

PackageSpec WithBody(std::vector<std::string> middle) {
  PackageSpec pkg;
  pkg.body = Body1310(std::move(middle));
  return pkg;
}

PackageSpec WithHeader(std::function<void(PackageSpec&)> change) {
  PackageSpec pkg;
  change(pkg);
  return pkg;
}

// Every one of these is refused at "Start": the pre-flight names the line,
// and the unit hears nothing, not even the reboot command.
const RefusedCase kRefused[] = {
    {"damaged_record", [] { return WithBody({Damaged(Record(0, 0x840, Bytes(16)))}); },
     "Package error at line 15: wrong checksum"},
    {"unknown_record_type",
     [] {
       return WithBody({Record(2, 0, {0x10, 0x00})});
     },
     "Package error at line 15: unknown record type 02 (only 00, 01 and 04 are read)."},
    {"gap_inside_a_write_block",
     [] {
       return WithBody({Record(0, 0x840, Bytes(16)), Record(0, 0x860, Bytes(16)),
                        Record(0, 0x870, Bytes(16)), Record(0, 0x880, Bytes(16))});
     },
     "Package error at line 16: the records of a read-back group are not contiguous. Nothing "
     "was sent to the unit. Update Aborted!"},
    {"write_block_left_half_full",
     [] {
       return WithBody({Record(0, 0x840, Bytes(16)), Record(0, 0x850, Bytes(8))});
     },
     "Package error at line 16: a record of a joined write block is not 16 bytes long. Nothing "
     "was sent to the unit. Update Aborted!"},
    {"cut_before_its_end_record",
     [] {
       PackageSpec pkg = WithBody({});
       pkg.body.pop_back();
       return pkg;
     },
     "Package error at line 15: the package ends before its end record."},
    {"unsupported_microcontroller",
     [] { return WithHeader([](PackageSpec& p) { p.device_id = "600"; }); },
     "Package error at line 3: device id 600 is not in the device table of protocol 1310."},
    {"end_address_ffff_reaches_the_bootloader",
     [] { return WithHeader([](PackageSpec& p) { p.end_address = 0xFFFF; }); },
     "Package error at line 1: the range 0x800 to 0xFFFF reaches the bootloader's area 0xFC00 to "
     "0xFFFF."},
    {"unknown_protocol", [] { return WithHeader([](PackageSpec& p) { p.protocol = "1311"; }); },
     "Package error at line 10: unknown protocol number 1311"},
    {"nvm_count_minus_one",
     [] {
       return NvmPackage({"N=-1", "W12"});
     },
     "Package error at line 11: count line holds no count of 0 or more."},
    {"nvm_count_2147483648",
     [] {
       return NvmPackage({"N=2147483648", "W12"});
     },
     "Package error at line 11: count line holds no count of 0 or more."},
    {"nvm_more_announced_than_present",
     [] {
       return NvmPackage({"N=3", "W12"});
     },
     "Package error at line 11: count line announces 3 commands but 1 follow."},
    {"nvm_no_count_line",
     [] {
       return NvmPackage({"W12", "W34"});
     },
     "Package error at line 11: NVM package lacks its \"N=<count>\" line."},
    {"nvm_command_of_100000_characters",
     [] {
       return NvmPackage({"N=1", std::string(100000, 'W')});
     },
     "Package error at line 12: line of 100002 characters does not fit the reader's 100-byte "
     "buffer (at most 99)."},
};

class RefusedPackageTest : public SerialUpdateTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPackageTest, IsRefusedBeforeTheUnitIsTouched) {
  const auto& c = GetParam();
  MakeUnit(Unit1310());
  WritePackage(c.pkg());
  EXPECT_EQ(RunUpdate(), Outcome::kRefused);
  // The refusal is the whole log: one line that names the line and reason.
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u) << dialog->log();
  EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(". Nothing was sent to the unit. Update Aborted!")) << lines[0];
  EXPECT_FALSE(view.start_enabled);
  for (int command = 0; command < static_cast<int>(UnitCommand::kCount); ++command) {
    EXPECT_EQ(unit->CommandCount(static_cast<UnitCommand>(command)), 0) << command;
  }
  EXPECT_TRUE(unit->nvm_lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Package, RefusedPackageTest, ::testing::ValuesIn(kRefused),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(SerialUpdateTest, ShortLastReadBackGroupIsComparedOverTheBytesItHolds) {
  sim::UnitConfig config = Unit1310();
  config.bootloader = sim::UnitBootProtocol::kAn851;
  PackageSpec pkg;
  pkg.protocol = "851";
  pkg.data = Bytes(0x1000 - 8, 0x40);  // the last group holds 16 + 16 + 16 + 8 bytes
  MakeUnit(config);
  auto image = WritePackage(pkg);
  EXPECT_EQ(RunUpdate(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(unit->FlashRange(pkg.offset, pkg.end_address + 1), image);
}

TEST_F(SerialUpdateTest, FailedWriteInTheShortLastGroupIsCaught) {
  sim::UnitConfig config = Unit1310();
  config.bootloader = sim::UnitBootProtocol::kAn851;
  PackageSpec pkg;
  pkg.protocol = "851";
  pkg.data = Bytes(0x1000 - 8, 0x40);
  MakeUnit(config);
  unit->faults().Add({UnitCommand::kBootWrite, FaultKind::kFailWrite, 256, 1});  // the last
  WritePackage(pkg);
  EXPECT_EQ(RunUpdate(), Outcome::kFailed);
  ExpectLogInOrder({"Programming Complete!", "Verification Error!"});
}

TEST_F(SerialUpdateTest, DataBeforeTheEndRecordInTheSameGroupIsCompared) {
  sim::UnitConfig config = Unit1310();
  config.bootloader = sim::UnitBootProtocol::kAn851;
  PackageSpec pkg;
  pkg.protocol = "851";
  pkg.data = Bytes(0x1000 - 32, 0x40);  // 254 records: the last group is 2 records + end
  MakeUnit(config);
  unit->faults().Add({UnitCommand::kBootWrite, FaultKind::kFailWrite, 254, 1});
  WritePackage(pkg);
  EXPECT_EQ(RunUpdate(), Outcome::kFailed);
  ExpectLogInOrder({"Programming Complete!", "Verification Error!"});
}

TEST_F(SerialUpdateTest, TheSmallestErasableRangeIsWrittenWhole) {
  // A 1310 part with 8-byte write blocks whose boot block lies high; one
  // erase block is the smallest range a package may give.
  sim::UnitConfig config = Unit1310();
  config.device_id = 48;
  config.write_block = 8;
  config.erase_block = 64;
  config.boot_start = 0x8000;
  PackageSpec pkg;
  pkg.device_id = "48";
  pkg.offset = 0;
  pkg.end_address = 0x3F;
  MakeUnit(config);
  auto image = WritePackage(pkg);
  EXPECT_EQ(RunUpdate(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(unit->FlashRange(0, 0x40), image);
}

// An end address of FFFF reached the bootloader at the top of the memory;
// one of FFFFFFFF made the erase run forever.
TEST_F(SerialUpdateTest, EndAddressBeyondTheDeviceIsRefusedAtStart) {
  MakeUnit(Unit1310());
  HeaderFields fields;
  fields.end_address = "FFFFFFFF";
  fields.reboot = AppLine("01", "BOOT");
  std::string plain = PlainHeader(fields);
  for (const auto& line : Body1310({})) plain += line + "\n";
  test::WritePackage(dir.path(), plain);
  EXPECT_EQ(RunUpdate(std::chrono::minutes(1)), Outcome::kRefused);
  // The first of its refusals is named: the range also reaches the bootloader.
  ExpectLogInOrder(
      {"Package error at line 1: the range 0x800 to 0xFFFFFFFF reaches the "
       "bootloader's area 0xFC00 to 0xFFFF. Nothing was sent to the unit. Update "
       "Aborted!"});
  EXPECT_EQ(unit->CommandCount(UnitCommand::kBootErase), 0);
  EXPECT_EQ(unit->CommandCount(UnitCommand::kReboot), 0);
}

// The AN1310 bootloader reports its boot block; a range that reaches it is
// refused before the first erase, whatever the package check saw.
TEST_F(SerialUpdateTest, RangeIntoTheReportedBootBlockEndsBeforeTheErase) {
  sim::UnitConfig config = Unit1310();
  config.boot_start = 0x1000;
  config.boot_size = 0x800;
  PackageSpec pkg = WithBody({});  // the range 0x800 to 0x17FF
  MakeUnit(config);
  WritePackage(pkg);
  EXPECT_EQ(RunUpdate(), Outcome::kFailed) << dialog->log();
  ExpectLogInOrder({"Read Data File Header!",
                    "The range 0x800 to 0x17FF reaches the bootloader's area 0x1000 to 0x17FF. "
                    "Nothing was erased. Update Aborted!"});
  EXPECT_FALSE(LogHas("Update Complete!"));
  EXPECT_EQ(unit->CommandCount(UnitCommand::kBootErase), 0);
  EXPECT_EQ(unit->CommandCount(UnitCommand::kBootWrite), 0);
  EXPECT_EQ(unit->flash().protected_hits(), 0);
}

}  // namespace
}  // namespace orvo::test
