// End-to-end serial updates on the virtual clock: package, simulated unit,
// fault, then the log, the outcome and the unit's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <tuple>

#include "tests/package/record_text.h"
#include "tests/serial_engine/serial_update_fixture.h"

namespace orvo::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::UnitCommand;

enum class Memory { kImage, kUntouched, kAny };

struct UpdateCase {
  const char* name;
  std::function<void(sim::UnitConfig&, PackageSpec&)> setup;
  std::vector<Fault> faults;
  std::vector<std::string> log;
  std::vector<std::string> absent;
  Outcome outcome;
  Memory memory;
};

sim::UnitConfig Unit1310() {
  sim::UnitConfig config;
  config.bootloader = sim::UnitBootProtocol::kAn1310;
  config.device_id = 674;
  config.write_block = 64;
  config.erase_block = 64;
  return config;
}

void Use851(sim::UnitConfig& unit, PackageSpec& package) {
  unit.bootloader = sim::UnitBootProtocol::kAn851;
  package.protocol = "851";
}

const std::vector<std::string> kAppHandover = {"Read Data File Header!", "Connecting to System!",
                                               "Enablement!", "Rebooting System!"};
const std::string kProcessor = "Processor Found: PIC18TEST Revision: 3";

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kFlashChain = {
    "Boot Loader Firmware Version 1.5", kProcessor,
    "Erasing, Please Wait...",          "Erasing Complete!",
    "Programming, Please Wait...",      "Programming Complete!",
    "Verifying, Please Wait...",        "Verification Complete!"};

const UpdateCase kCases[] = {
    {"1310 success",
     nullptr,
     {},
     Concat(Concat(kAppHandover, kFlashChain), {"Restarted Device!", "Update Complete!"}),
     {},
     Outcome::kSucceeded,
     Memory::kImage},
    {"851 success",
     Use851,
     {},
     Concat(Concat(kAppHandover, kFlashChain),
            {"Need Restart Device after Update.", "Update Complete!"}),
     {},
     Outcome::kSucceeded,
     Memory::kImage},
    {"application silent at connect (unit already in its bootloader)",
     [](sim::UnitConfig& u, PackageSpec&) { u.start_in_bootloader = true; },
     {},
     Concat({"Read Data File Header!", "Cannot Connect to App. It may under bootloader!"},
            Concat(kFlashChain, {"Update Complete!"})),
     {"Enablement!"},
     Outcome::kSucceeded,
     Memory::kImage},
    {"enable refused",
     nullptr,
     {{UnitCommand::kEnable, FaultKind::kRefuse, 1, 0}},
     {"Connecting to System!", "Error Returned, Cannot enable!"},
     {"Rebooting System!"},
     Outcome::kFailed,
     Memory::kUntouched},
    {"reboot refused: the unit stays in its application",
     nullptr,
     {{UnitCommand::kReboot, FaultKind::kRefuse, 1, 0}},
     Concat(kAppHandover, {"Boot Loader Firmware did not respond to Version request!"}),
     {"Erasing, Please Wait..."},
     Outcome::kFailed,
     Memory::kUntouched},
    {"version answered only on the tenth attempt",
     nullptr,
     {{UnitCommand::kBootVersion, FaultKind::kDrop, 1, 9}},
     Concat(kFlashChain, {"Update Complete!"}),
     {},
     Outcome::kSucceeded,
     Memory::kImage},
    {"version never answered",
     nullptr,
     {{UnitCommand::kBootVersion, FaultKind::kDrop, 1, 0}},
     {"Rebooting System!", "Boot Loader Firmware did not respond to Version request!"},
     {},
     Outcome::kFailed,
     Memory::kUntouched},
    {"wrong processor id",
     [](sim::UnitConfig& u, PackageSpec&) { u.device_id = 529; },
     {},
     {"Boot Loader Firmware Version 1.5", "Processor incorrect for Upgrade!"},
     {"Erasing, Please Wait..."},
     Outcome::kFailed,
     Memory::kUntouched},
    {"two erase failures survived",
     nullptr,
     {{UnitCommand::kBootErase, FaultKind::kDrop, 2, 2}},
     Concat(kFlashChain, {"Update Complete!"}),
     {},
     Outcome::kSucceeded,
     Memory::kImage},
    {"a third erase failure",
     nullptr,
     {{UnitCommand::kBootErase, FaultKind::kDrop, 2, 3}},
     {"Erasing, Please Wait...", "Erasing Error!"},
     {"Programming, Please Wait..."},
     Outcome::kFailed,
     Memory::kAny},
    {"write failure",
     nullptr,
     {{UnitCommand::kBootWrite, FaultKind::kDrop, 5, 1}},
     {"Programming, Please Wait...", "Programming Error!"},
     {"Verifying, Please Wait..."},
     Outcome::kFailed,
     Memory::kAny},
    {"read-back difference",
     nullptr,
     {{UnitCommand::kBootWrite, FaultKind::kFailWrite, 3, 1}},
     {"Programming Complete!", "Verifying, Please Wait...", "Verification Error!"},
     {"Update Complete!"},
     Outcome::kFailed,
     Memory::kAny},
    {"run request answered at once",
     [](sim::UnitConfig& u, PackageSpec&) { u.answer_run_application = true; },
     {},
     {"Verification Complete!", "Need Restart Device after Update.", "Update Complete!"},
     {"Restarted Device!"},
     Outcome::kSucceeded,
     Memory::kImage},
    {"\"pp\" reboot command: word-counted writes, no verify",
     [](sim::UnitConfig& u, PackageSpec& p) {
       Use851(u, p);
       u.start_in_bootloader = true;
       u.an851_write_unit = 2;
       p.reboot_payload = "ppBOOT";
       p.reboot_as_template = false;
     },
     {},
     {"Cannot Connect to App. It may under bootloader!", "Programming Complete!",
      "Need Restart Device after Update.", "Update Complete!"},
     {"Verifying, Please Wait..."},
     Outcome::kSucceeded,
     Memory::kImage},
    // Refused at "Start": the unit is not even asked to reboot.
    {"protocol without bootloader requests",
     [](sim::UnitConfig&, PackageSpec& p) { p.protocol = "777"; },
     {},
     {"Package error at line 10: unknown protocol number 777 (known: 100, 150, 180, 485, 851, "
      "1094, 1310, 8512, 8750). Nothing was sent to the unit. Update Aborted!"},
     {"Read Data File Header!", "Connecting to System!", "Rebooting System!"},
     Outcome::kRefused,
     Memory::kUntouched},
};

// Every case in both pacings: reply-driven pacing keeps every rule, retry
// and check, so the same log lines, outcome and memory follow.
class SerialUpdateTableTest : public SerialUpdateTest,
                              public ::testing::WithParamInterface<std::tuple<UpdateCase, Pacing>> {
};

TEST_P(SerialUpdateTableTest, RunsToTheExpectedEnd) {
  const UpdateCase& c = std::get<0>(GetParam());
  sim::UnitConfig config = Unit1310();
  PackageSpec pkg;
  if (c.setup) c.setup(config, pkg);
  MakeUnit(config);
  dialog->m_options.pacing = std::get<1>(GetParam());
  for (const auto& fault : c.faults) unit->faults().Add(fault);
  const auto image = WritePackage(pkg);

  EXPECT_EQ(RunUpdate(), c.outcome) << dialog->log();
  ExpectLogInOrder(c.log);
  for (const auto& line : c.absent) EXPECT_FALSE(LogHas(line)) << line;
  EXPECT_FALSE(view.start_enabled);
  const auto memory = unit->FlashRange(pkg.offset, pkg.end_address + 1);
  if (c.memory == Memory::kImage) {
    EXPECT_EQ(memory, image);
  } else if (c.memory == Memory::kUntouched) {
    EXPECT_EQ(memory, std::vector<std::uint8_t>(memory.size(), 0xFF));
  }
  // Whatever happened, success means the memory holds the package.
  if (dialog->outcome() == Outcome::kSucceeded) {
    EXPECT_EQ(memory, image);
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialUpdateTableTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Pacing::kExact, Pacing::kFast)),
                         [](const auto& test_info) {
                           std::string name;
                           for (char ch : std::string(std::get<0>(test_info.param).name)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name +
                                  (std::get<1>(test_info.param) == Pacing::kFast ? "_fast" : "");
                         });

// Puts a copy of the unit's previous reply (the device id read's) on the line
// ahead of its answer to the first erase request, as a reply that came too
// late for its own exchange would lie there; the answer itself comes 100 ms
// later, in a chunk of its own.
class StaleReplyBeforeFirstErase final : public sim::DeviceModel {
 public:
  explicit StaleReplyBeforeFirstErase(sim::UnitModel& inner) : inner_(inner) {}

  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<sim::Emission>& out) override {
    const int erases = inner_.CommandCount(UnitCommand::kBootErase);
    std::vector<sim::Emission> replies;
    inner_.Receive(bytes, now, replies);
    if (!injected_ && erases == 0 && inner_.CommandCount(UnitCommand::kBootErase) == 1) {
      injected_ = true;
      out.push_back({Duration{0}, last_});
      for (auto& reply : replies) reply.delay += std::chrono::milliseconds(100);
    }
    for (auto& reply : replies) {
      last_ = reply.bytes;
      out.push_back(std::move(reply));
    }
  }
  void SetBaud(std::uint32_t baud) override { inner_.SetBaud(baud); }
  void SetHostReady(bool ready) override { inner_.SetHostReady(ready); }
  bool injected() const { return injected_; }

 private:
  sim::UnitModel& inner_;
  std::vector<std::uint8_t> last_;
  bool injected_ = false;
};

class StaleBootReplyTest : public SerialUpdateTest,
                           public ::testing::WithParamInterface<const char*> {};

// The stale reply does not answer the erase (an AN1310 erase is acknowledged
// with its command byte, an AN851 reply repeats the command): it is passed
// over, and every later request still gets its own reply.
TEST_P(StaleBootReplyTest, AReplyThatAnswersAnEarlierRequestIsPassedOver) {
  sim::UnitConfig config = Unit1310();
  PackageSpec pkg;
  if (std::string(GetParam()) == "851") Use851(config, pkg);
  MakeUnit(config);
  const auto image = WritePackage(pkg);
  StaleReplyBeforeFirstErase line(*unit);
  StartOn(line);
  RunToEnd();

  EXPECT_TRUE(line.injected());
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << dialog->log();
  ExpectLogInOrder(Concat(kFlashChain, {"Update Complete!"}));
  EXPECT_EQ(unit->FlashRange(pkg.offset, pkg.end_address + 1), image);
}

INSTANTIATE_TEST_SUITE_P(Serial, StaleBootReplyTest, ::testing::Values("1310", "851"),
                         [](const auto& test_info) { return std::string(test_info.param); });

TEST_F(SerialUpdateTest, ProgressAndLabelFollowThePhases) {
  MakeUnit(Unit1310());
  WritePackage({});
  ASSERT_EQ(RunUpdate(), Outcome::kSucceeded);
  ASSERT_FALSE(view.progress_history.empty());
  EXPECT_EQ(view.progress_history.back(), 100);
  EXPECT_TRUE(std::is_sorted(view.progress_history.begin(), view.progress_history.end() - 1));
  EXPECT_EQ(view.label, "Processing Address: 017C0");
}

TEST_F(SerialUpdateTest, ConverterPluggedInMidUpdateRestartsAtStateZero) {
  MakeUnit(Unit1310());
  const auto image = WritePackage({});
  sim::SimConverterInfo second;
  second.serial = "OTHER002";
  bool plugged = false;
  // Plug the second converter once programming is under way.
  std::function<void()> watch = [&] {
    if (!plugged && dialog->m_nState == 8) {
      plugged = true;
      d2xx.Plug(second, nullptr);
    } else if (!plugged) {
      clock.After(std::chrono::milliseconds(50), watch);
    }
  };
  clock.After(std::chrono::milliseconds(50), watch);
  ASSERT_EQ(RunUpdate(), Outcome::kSucceeded) << dialog->log();
  EXPECT_TRUE(plugged);
  const auto lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Read Data File Header!"), 2);
  // Back at state 0 the unit sits in its bootloader: no answer to connect.
  ExpectLogInOrder({"Erasing Complete!", "Read Data File Header!",
                    "Cannot Connect to App. It may under bootloader!", "Update Complete!"});
  EXPECT_EQ(unit->FlashRange(0x800, 0x1800), image);
}

}  // namespace
}  // namespace orvo::test
