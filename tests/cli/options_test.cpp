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

}  // namespace
}  // namespace orvo
