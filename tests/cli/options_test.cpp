#include "cli/options.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

TEST(CliOptionsTest, ParsesOptionsAndRejectsBadOnes) {
  std::string error;
  auto options = ParseCliOptions({"-C", "/tmp", "--json", "--timeout", "2.5", "--yes"}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->directory, "/tmp");
  EXPECT_TRUE(options->json);
  EXPECT_TRUE(options->yes);
  EXPECT_DOUBLE_EQ(*options->timeout_seconds, 2.5);
  EXPECT_FALSE(options->log_file);
  EXPECT_FALSE(options->list_devices);

  options = ParseCliOptions({"--log-file", "/tmp/run.log", "--list"}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->log_file, "/tmp/run.log");
  EXPECT_TRUE(options->list_devices);
  EXPECT_FALSE(options->fast);
  EXPECT_FALSE(options->boot_baud);

  options = ParseCliOptions({"--fast", "--boot-baud", "115200"}, error);
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->fast);
  EXPECT_EQ(options->boot_baud, 115200u);

  const std::vector<std::vector<std::string>> bad = {{"--timeout"},
                                                     {"--timeout", "0"},
                                                     {"--timeout", "abc"},
                                                     {"-C"},
                                                     {"--frobnicate"},
                                                     {"--log-file"},
                                                     {"--log-file", ""},
                                                     {"--boot-baud"},
                                                     {"--boot-baud", "fast"},
                                                     {"--boot-baud", "-9600"},
                                                     {"--boot-baud", "100"},
                                                     {"--boot-baud", "115200x"},
                                                     {"--boot-baud", "9999999999"}};
  for (const auto& args : bad) {
    error.clear();
    EXPECT_FALSE(ParseCliOptions(args, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

// --all and --watch take every --port and --target; the single run keeps
// the last one, as before.
TEST(CliOptionsTest, SeveralUnitsTakeEveryPortAndTarget) {
  std::string error;
  auto options = ParseCliOptions({"--all", "--port", "/dev/ttyS0", "--port", "/dev/ttyS1",
                                  "--target", "10.0.0.2", "--target", "10.0.0.3"},
                                 error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->all);
  EXPECT_FALSE(options->watch);
  EXPECT_EQ(options->ports, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1"}));
  EXPECT_EQ(options->targets, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  EXPECT_EQ(options->port, "/dev/ttyS1");
  EXPECT_EQ(options->target, "10.0.0.3");

  options = ParseCliOptions({"--watch", "--json"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->watch);
  EXPECT_FALSE(options->all);

  // --target all: every unit that answers the discovery, with --all only.
  options = ParseCliOptions({"--all", "--target", "all"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->targets, (std::vector<std::string>{"all"}));

  const std::vector<std::vector<std::string>> bad = {
      {"--all", "--watch"},
      {"--all", "--log-file", "/tmp/x.log"},
      {"--watch", "--try-later"},
      {"--target", "all"},
      {"--all", "--target", "all", "--target", "K450"},
      {"--watch", "--target", "all"}};
  for (const auto& args : bad) {
    error.clear();
    EXPECT_FALSE(ParseCliOptions(args, error)) << args[1];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace orvo
