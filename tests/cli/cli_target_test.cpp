// The command line's choice in the Ethernet target dialog.
#include <gtest/gtest.h>

#include "cli/ethernet_target.h"
#include "cli/options.h"

namespace orvo {
namespace {

TEST(CliTarget, ChoosesByNameAddressOrNotInList) {
  const std::vector<std::string> entries = {"K450", "K451", "NotInList"};
  const std::vector<std::string> addresses = {"10.0.0.5", "10.0.0.6"};
  struct Case {
    const char* target;
    int index;
  };
  const Case cases[] = {{"K451", 1},      {"10.0.0.5", 0}, {"NotInList", 2},
                        {"10.0.0.9", -1}, {"", -1},        {"K4", -1}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(ChooseEthernetTarget(c.target, entries, addresses, why), c.index) << c.target;
    EXPECT_EQ(why.empty(), c.index >= 0) << c.target;
  }
}

TEST(CliTarget, WithoutATargetOnlyALoneUnitIsTaken) {
  std::string why;
  EXPECT_EQ(ChooseEthernetTarget("", {"K450", "NotInList"}, {"10.0.0.5"}, why), 0);
  EXPECT_EQ(ChooseEthernetTarget("", {"A", "A", "NotInList"}, {"1.1.1.1", "1.1.1.2"}, why), -1);
  EXPECT_NE(why.find("2 units answered"), std::string::npos);
  EXPECT_EQ(ChooseEthernetTarget("A", {"A", "A", "NotInList"}, {"1.1.1.1", "1.1.1.2"}, why), -1);
  EXPECT_NE(why.find("more than one"), std::string::npos);
}

// A reply the network repeated lists one unit twice, at one address: it is
// still the one unit, by name, by address or without a target.
TEST(CliTarget, EntriesAtOneAddressAreOneUnit) {
  const std::vector<std::string> entries = {"K450", "K450", "K451", "NotInList"};
  const std::vector<std::string> addresses = {"10.0.0.5", "10.0.0.5", "10.0.0.6"};
  struct Case {
    const char* target;
    int index;
  };
  const Case cases[] = {{"K450", 0}, {"10.0.0.5", 0}, {"K451", 2}, {"NotInList", 3}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(ChooseEthernetTarget(c.target, entries, addresses, why), c.index) << c.target;
  }
  std::string why;
  EXPECT_EQ(ChooseEthernetTarget("", entries, addresses, why), -1);
  EXPECT_NE(why.find("2 units answered"), std::string::npos) << why;
  EXPECT_EQ(ChooseEthernetTarget("", {"K450", "K450", "NotInList"}, {"10.0.0.5", "10.0.0.5"}, why),
            0);
}

TEST(CliTarget, OptionIsParsed) {
  std::string error;
  auto options = ParseCliOptions({"--target", "NotInList", "--yes"}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->target, "NotInList");
  EXPECT_TRUE(options->yes);
  EXPECT_FALSE(ParseCliOptions({"--target"}, error));
  EXPECT_FALSE(ParseCliOptions({"--target", ""}, error));
}

}  // namespace
}  // namespace orvo
