// The package named on orvo-update's command line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"

namespace orvo {
namespace {

struct ArgumentCase {
  std::vector<std::string> args;
  std::optional<std::string> package;  // nullopt: none named
  std::string directory = ".";
};

TEST(CliPackageArgumentTest, TakesOnePackageAmongTheOptions) {
  const ArgumentCase cases[] = {
      {{}, std::nullopt, "."},
      {{"firmware-v2.eec"}, "firmware-v2.eec"},
      {{"/srv/packages/zufa.eec", "--yes"}, "/srv/packages/zufa.eec"},
      {{"--json", "../up/unit.eec", "--timeout", "5"}, "../up/unit.eec"},
      {{"-C", "/tmp", "pkg/v3.eec"}, "pkg/v3.eec", "/tmp"},
      {{"--log-file", "x.eec", "y.eec"}, "y.eec"},
      {{"--", "-odd.eec"}, "-odd.eec"},
      {{"--yes", "--", "--json"}, "--json"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string error;
    const auto options = ParseCliOptions(c.args, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->package, c.package);
    EXPECT_EQ(options->directory, c.directory);
  }
}

TEST(CliPackageArgumentTest, ASecondOrEmptyPackageIsAUsageError) {
  const std::vector<std::vector<std::string>> bad = {
      {"a.eec", "b.eec"},
      {"a.eec", "--yes", "b.eec"},
      {"a.eec", "--", "b.eec"},
      {"--", "a.eec", "b.eec"},
      {""},
      {"-odd.eec"},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::string error;
    EXPECT_FALSE(ParseCliOptions(args, error));
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  ParseCliOptions({"a.eec", "b.eec"}, error);
  EXPECT_EQ(error, "only one package may be named, not both 'a.eec' and 'b.eec'");
}

}  // namespace
}  // namespace orvo
