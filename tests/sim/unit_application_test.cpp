#include <gtest/gtest.h>

#include <string>

#include "base/fixed_text.h"
#include "serial_engine/app_command.h"
#include "tests/sim/unit_harness.h"

namespace orvo::sim {
namespace {

using testing::UnitHarness;

// A command line as the updater builds it from a package text.
std::string Cmd(std::string_view address, std::string_view payload) {
  return PatchedAppCommand(payload, PatchMode::kPrefix, {address[0], address[1]}) + "\r";
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(UnitApplicationTest, ConnectReplyCarriesTheAddressAtCharacters8And9) {
  for (const char* address : {"01", "0A", "7F"}) {
    UnitConfig config;
    config.address = address;
    UnitHarness h(config);
    const std::string reply = h.Command(Cmd("00", "ID?"));
    ASSERT_GE(reply.size(), 10u) << address;
    EXPECT_TRUE(reply.starts_with(":00")) << reply;
    EXPECT_EQ(reply.substr(7, 2), address);
    EXPECT_EQ(reply.back(), '\r');
    EXPECT_EQ(reply.find("ERR"), std::string::npos);
    // A connect sent to the unit's own address is answered the same way.
    EXPECT_EQ(h.Command(Cmd(address, "ID?")), reply);
  }
}

TEST(UnitApplicationTest, NormalRepliesAcceptedAndRefusalsRefused) {
  // Whatever the error reply's first character, the unit's acknowledgement
  // passes the acceptance rule and its refusal does not.
  for (const char* error : {"ERR", "Y", ":", "N?"}) {
    UnitConfig config;
    config.error_reply = error;
    UnitHarness h(config);
    const FixedText<20> error_reply(error);
    const std::string wrong = h.Command(Cmd("01", "ENPWD=9999"));
    EXPECT_TRUE(wrong.starts_with(error)) << error;
    EXPECT_FALSE(IsReplyAccepted(true, AsBytes(wrong), error_reply)) << error;
    EXPECT_FALSE(h.unit.enabled());
    const std::string right = h.Command(Cmd("01", "ENPWD=1234"));
    EXPECT_TRUE(IsReplyAccepted(true, AsBytes(right), error_reply)) << error << " " << right;
    EXPECT_TRUE(h.unit.enabled());
  }
}

TEST(UnitApplicationTest, RebootSwitchesToTheBootloaderAfterItsDelay) {
  UnitConfig config;
  config.reboot_delay = std::chrono::milliseconds(300);
  UnitHarness h(config);
  const FixedText<20> error_reply("ERR");
  // Reboot needs enablement first.
  EXPECT_FALSE(IsReplyAccepted(true, AsBytes(h.Command(Cmd("01", "BOOT"))), error_reply));
  EXPECT_EQ(h.unit.mode(), UnitModel::Mode::kApplication);
  h.Command(Cmd("01", "ENPWD=1234"));
  EXPECT_TRUE(IsReplyAccepted(true, AsBytes(h.Command(Cmd("01", "BOOT"))), error_reply));
  EXPECT_EQ(h.unit.mode(), UnitModel::Mode::kRebooting);

  // Still rebooting: a version request goes unanswered.
  h.Wait(std::chrono::milliseconds(100));
  EXPECT_TRUE(h.Frame(VersionRequestFrame(BootProtocol::kAn1310)).empty());
  h.Wait(std::chrono::milliseconds(300));
  const BootReply reply = h.Frame(VersionRequestFrame(BootProtocol::kAn1310));
  EXPECT_TRUE(CheckBootReply(1310, reply.span()));
  EXPECT_EQ(h.unit.mode(), UnitModel::Mode::kBootloader);
  // The application no longer answers.
  EXPECT_EQ(h.Command(Cmd("00", "ID?")), "");
}

TEST(UnitApplicationTest, RefusedLines) {
  UnitHarness h;
  struct Case {
    const char* name;
    std::string line;
    std::string reply;
  };
  const Case cases[] = {
      {"wrong checksum", ":00ID?00\r", "ERR\r"},
      {"not a command line", "hello\r", "ERR\r"},
      {"too short", ":01\r", "ERR\r"},
      {"other unit's address", Cmd("02", "ENPWD=1234"), ""},
      {"NVM line before enable", Cmd("01", "W12"), "ERR\r"},
      {"overlong line", ":" + std::string(300, 'A') + "\r", "ERR\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(h.Command(c.line), c.reply) << c.name;
  EXPECT_FALSE(h.unit.enabled());
}

TEST(UnitApplicationTest, LinesEndedByCrLfAndSplitAcrossReceives) {
  UnitHarness h;
  std::string line = Cmd("01", "ENPWD=1234");
  line.pop_back();  // its CR
  EXPECT_TRUE(h.SendText(line.substr(0, 7)).empty());
  const std::string reply = h.Command(line.substr(7) + "\r\n");
  EXPECT_TRUE(reply.starts_with(":01ACK=")) << reply;
  EXPECT_TRUE(h.unit.enabled());
}

TEST(UnitApplicationTest, NvmLinesRecordedAndAnsweredRxd) {
  UnitHarness h;
  h.Command(Cmd("01", "ENPWD=1234"));
  const std::string first = h.Command(Cmd("01", "W12=5") + "\n");
  EXPECT_NE(first.find("Rxd"), std::string::npos);
  h.unit.faults().Add({UnitCommand::kNvmLine, FaultKind::kBusy, 2, 3});
  for (int i = 0; i < 3; ++i) {
    const std::string busy = h.Command(Cmd("01", "W13=1"));
    EXPECT_NE(busy.find("Busy"), std::string::npos);
    EXPECT_EQ(busy.find("Rxd"), std::string::npos);
  }
  EXPECT_NE(h.Command(Cmd("01", "W14=0")).find("Rxd"), std::string::npos);
  EXPECT_EQ(h.unit.nvm_lines(), (std::vector<std::string>{"W12=5", "W14=0"}));
  EXPECT_EQ(h.unit.CommandCount(UnitCommand::kNvmLine), 5);
  EXPECT_EQ(h.unit.CommandCount(UnitCommand::kEnable), 1);
}

TEST(UnitApplicationTest, ReplyFaults) {
  UnitHarness h;
  auto& faults = h.unit.faults();
  faults.Add({UnitCommand::kConnect, FaultKind::kDrop, 1, 1});
  faults.Add({UnitCommand::kConnect, FaultKind::kDelay, 2, 1, std::chrono::milliseconds(700)});
  faults.Add({UnitCommand::kConnect, FaultKind::kCorrupt, 3, 1});
  faults.Add({UnitCommand::kEnable, FaultKind::kRefuse, 1, 1});
  faults.Add({UnitCommand::kConnect, FaultKind::kUnplug, 4, 1});

  EXPECT_TRUE(h.SendText(Cmd("00", "ID?")).empty());
  const auto delayed = h.SendText(Cmd("00", "ID?"));
  ASSERT_EQ(delayed.size(), 1u);
  EXPECT_EQ(delayed[0].delay, h.unit.config().app_reply_delay + std::chrono::milliseconds(700));
  const std::string corrupt = h.Command(Cmd("00", "ID?"));
  EXPECT_FALSE(corrupt.starts_with(":00"));
  EXPECT_EQ(corrupt.back(), '\r');
  // A refused enable with the right password: the error reply, not enabled.
  EXPECT_EQ(h.Command(Cmd("01", "ENPWD=1234")), "ERR\r");
  EXPECT_FALSE(h.unit.enabled());
  EXPECT_TRUE(h.Command(Cmd("01", "ENPWD=1234")).starts_with(":01ACK"));
  // Unplugged at the fourth connect: silent from then on.
  EXPECT_EQ(h.Command(Cmd("00", "ID?")), "");
  EXPECT_EQ(h.unit.mode(), UnitModel::Mode::kSilent);
  EXPECT_EQ(h.Command(Cmd("01", "ENPWD=1234")), "");
  EXPECT_EQ(h.unit.CommandCount(UnitCommand::kConnect), 4);
}

TEST(UnitApplicationTest, ChecksumCheckCanBeSwitchedOffAndTheConnectTagChosen) {
  UnitConfig config;
  config.verify_checksum = false;
  config.connect_reply_tag = "ID: ";
  config.address = "0A";
  UnitHarness h(config);
  // A template as a package may hold it, with a placeholder checksum.
  const std::string reply = h.Command(":00ID?FF\r");
  EXPECT_TRUE(reply.starts_with(":00ID: 0A")) << reply;
  EXPECT_EQ(reply.substr(7, 2), "0A");
}

TEST(UnitApplicationTest, UnitStartingInItsBootloaderIgnoresTheApplication) {
  UnitConfig config;
  config.start_in_bootloader = true;
  UnitHarness h(config);
  EXPECT_EQ(h.Command(Cmd("00", "ID?")), "");
  EXPECT_FALSE(h.Frame(VersionRequestFrame(BootProtocol::kAn1310)).empty());
}

}  // namespace
}  // namespace orvo::sim
