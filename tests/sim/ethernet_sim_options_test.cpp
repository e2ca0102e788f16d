// orvo-sim ethernet's command line.
#include <gtest/gtest.h>

#include "sim/tool/ethernet_options.h"

namespace orvo::sim {
namespace {

TEST(EthernetSimOptions, FaultsAndIdentity) {
  std::string error;
  auto options = ParseEthernetSimOptions(
      {"--ip", "10.1.2.3", "--name", "UNIT", "--unit-id", "0x10", "--reject-passwords", "2",
       "--data-error", "3", "--error-status", "0x0200", "--silent-reset", "--once"},
      error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->unit.ip, (std::array<std::uint8_t, 4>{10, 1, 2, 3}));
  EXPECT_EQ(options->unit.name, "UNIT");
  EXPECT_EQ(options->unit.unit_id, 0x10);
  EXPECT_EQ(options->unit.rejected_passwords, 2);
  EXPECT_EQ(options->unit.error_data_message, 3);
  EXPECT_EQ(options->unit.error_status, 0x0200);
  EXPECT_TRUE(options->unit.silent_reset);
  EXPECT_TRUE(options->once);
}

// The unit's own times: a slow unit is one whose writes and replies take long.
TEST(EthernetSimOptions, UnitTimes) {
  std::string error;
  auto options = ParseEthernetSimOptions(
      {"--erase-ms", "1200", "--write-ms", "40", "--reply-ms", "15"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->unit.erase_time, std::chrono::milliseconds(1200));
  EXPECT_EQ(options->unit.write_time, std::chrono::milliseconds(40));
  EXPECT_EQ(options->unit.reply_delay, std::chrono::milliseconds(15));
}

// A bad network on the unit's side: off unless asked for.
TEST(EthernetSimOptions, LossyNetwork) {
  std::string error;
  auto clean = ParseEthernetSimOptions({}, error);
  ASSERT_TRUE(clean) << error;
  EXPECT_EQ(clean->network.percent, 0);
  auto options = ParseEthernetSimOptions(
      {"--lossy", "12", "--lossy-seed", "4000000000", "--lossy-max-ms", "150"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->network.percent, 12);
  EXPECT_EQ(options->network.seed, 4000000000U);
  EXPECT_EQ(options->network.max_delay, std::chrono::milliseconds(150));
  EXPECT_EQ(options->network.kinds.size(), 4u);
  auto kinds = ParseEthernetSimOptions({"--lossy-faults", "reorder,duplicate"}, error);
  ASSERT_TRUE(kinds) << error;
  EXPECT_EQ(kinds->network.kinds, (std::vector<DatagramFaultKind>{DatagramFaultKind::kReorder,
                                                                  DatagramFaultKind::kDuplicate}));
}

TEST(EthernetSimOptions, MistakesAreNamed) {
  const std::vector<std::vector<std::string>> bad = {{"--ip", "10.1.2"},
                                                     {"--name", "TOOLONG"},
                                                     {"--unit-id", "0"},
                                                     {"--erase-ms"},
                                                     {"--what"},
                                                     {"--write-ms", "-1"},
                                                     {"--reply-ms", "1s"},
                                                     {"--lossy", "101"},
                                                     {"--lossy-seed", "-1"},
                                                     {"--lossy-max-ms", "4"},
                                                     {"--lossy-seed", "0x1FFFFFFFF"},
                                                     {"--lossy-faults", ""},
                                                     {"--lossy-faults", "drop,"},
                                                     {"--lossy-faults", "drop,drop"},
                                                     {"--lossy-faults", "jitter"}};
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(ParseEthernetSimOptions(args, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace orvo::sim
