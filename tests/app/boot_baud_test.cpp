// The bootloader's own baud rate (--boot-baud): used where the bootloader
// measures the rate itself, refused at "Start" everywhere else.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/faults/fault_campaign.h"

namespace orvo::test {
namespace {

struct BootBaudCase {
  const char* path;
  bool follows;  // the path's bootloader measures the rate
};

class BootBaudTest : public ::testing::TestWithParam<BootBaudCase> {};

TEST_P(BootBaudTest, UsedWhereTheBootloaderFollowsRefusedElsewhere) {
  const BootBaudCase& c = GetParam();
  const PathInfo* path = FindRig(c.path);
  ASSERT_NE(path, nullptr);
  FaultCase none;
  none.name = "none";
  const CaseResult plain = RunCase(*path, none, Options(Pacing::kFast));
  const CaseResult quick = RunCase(*path, none, Options(Pacing::kFast, 115200));
  ASSERT_EQ(plain.outcome, Outcome::kSucceeded) << plain.log;
  if (c.follows) {
    // The application still talks at its own rate (the simulated unit hears
    // nothing else); the bootloader phase runs at the faster one.
    EXPECT_EQ(quick.outcome, Outcome::kSucceeded) << quick.log;
    EXPECT_TRUE(quick.memory_matches);
    EXPECT_EQ(quick.log, plain.log);
    EXPECT_LT(quick.took, plain.took);
  } else {
    EXPECT_EQ(quick.outcome, Outcome::kRefused) << quick.log;
    EXPECT_EQ(quick.heard, 0u);
    EXPECT_NE(quick.log.find("keeps its own baud rate"), std::string::npos) << quick.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BootBaudTest,
                         ::testing::Values(BootBaudCase{"1310", true}, BootBaudCase{"851", true},
                                           BootBaudCase{"8512/COM", true},
                                           BootBaudCase{"1094/COM", false},
                                           BootBaudCase{"NVM", false},
                                           BootBaudCase{"SLCD/conv", false},
                                           BootBaudCase{"SLCD/COM", false}),
                         [](const auto& param_info) {
                           std::string name;
                           for (char ch : std::string(param_info.param.path)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace orvo::test
