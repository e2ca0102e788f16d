// NVM updates, and packages refused before the unit is touched.
#include <gtest/gtest.h>

#include <functional>

#include "tests/package/record_text.h"
#include "tests/serial/serial_update_fixture.h"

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

INSTANTIATE_TEST_SUITE_P(
    Nvm, NvmFailureTest,
    ::testing::Values(
        NvmFailureCase{"error_reply",
                       {"N=2", "W12", "W34"},
                       {{UnitCommand::kNvmLine, FaultKind::kRefuse, 2, 1}},
                       "Update NVM Error. Abort!",
                       1},
        NvmFailureCase{
            "no_count_line", {"W12", "W34"}, {}, "File not include number of command. Abort!", 0},
        NvmFailureCase{
            "fewer_lines_than_announced", {"N=3", "W12"}, {}, "Update NVM Error. Abort!", 1}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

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

const RefusedCase kRefused[] = {
    {"damaged_record", [] { return WithBody({Damaged(Record(0, 0x840, Bytes(16)))}); },
     "Package error at line 15: the record is damaged (checksum or layout). Nothing was sent "
     "to the unit. Update Aborted!"},
    {"unknown_record_type",
     [] {
       return WithBody({Record(2, 0, {0x10, 0x00})});
     },
     "Package error at line 15: record type 2 is not supported. Nothing was sent to the unit. "
     "Update Aborted!"},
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
    {"unsupported_microcontroller",
     [] {
       PackageSpec pkg;
       pkg.device_id = "600";
       return pkg;
     },
     "Package error at line 3: this microcontroller is not supported. Nothing was sent to the "
     "unit. Update Aborted!"},
};

class RefusedPackageTest : public SerialUpdateTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPackageTest, IsRefusedBeforeTheUnitIsTouched) {
  const auto& c = GetParam();
  MakeUnit(Unit1310());
  WritePackage(c.pkg());
  EXPECT_EQ(RunUpdate(), Outcome::kFailed);
  ExpectLogInOrder({"Read Data File Header!", c.line});
  EXPECT_FALSE(LogHas("Connecting to System!"));
  for (int command = 0; command < static_cast<int>(UnitCommand::kCount); ++command) {
    EXPECT_EQ(unit->CommandCount(static_cast<UnitCommand>(command)), 0) << command;
  }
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

TEST_F(SerialUpdateTest, TinyRangeDoesNotDivideByZero) {
  sim::UnitConfig config = Unit1310();
  config.bootloader = sim::UnitBootProtocol::kAn851;
  config.boot_start = 0x8000;
  PackageSpec pkg;
  pkg.protocol = "851";
  pkg.offset = 0;
  pkg.end_address = 0x0F;
  MakeUnit(config);
  auto image = WritePackage(pkg);
  EXPECT_EQ(RunUpdate(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(unit->FlashRange(0, 0x10), image);
}

}  // namespace
}  // namespace orvo::test
