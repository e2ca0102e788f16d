// orvo-sim --count and --plug-at: what each unit's own orvo-sim is told.
#include "sim/tool/unit_fleet.h"

#include <gtest/gtest.h>

namespace orvo::sim {
namespace {

TEST(UnitFleetTest, ParsesCountAndPlugTimes) {
  std::string error;
  auto fleet = ParseFleetOptions(
      {"unit", "--count", "3", "--protocol", "1310", "--plug-at", "0,1.5", "--flash-out", "/tmp/f"},
      error);
  ASSERT_TRUE(fleet) << error;
  EXPECT_EQ(fleet->count, 3);
  EXPECT_EQ(fleet->plug_at, (std::vector<double>{0, 1.5}));
  EXPECT_EQ(FleetUnitArgs(*fleet, 2),
            (std::vector<std::string>{"unit", "--protocol", "1310", "--flash-out", "/tmp/f-3"}));
  EXPECT_EQ(FleetSerial(0, 3), "ORVOSIM01");
  EXPECT_EQ(FleetSerial(119, 200), "ORVOSIM120");

  // A single unit is no fleet.
  error.clear();
  EXPECT_FALSE(ParseFleetOptions({"unit", "--protocol", "1310"}, error));
  EXPECT_TRUE(error.empty());

  const std::vector<std::vector<std::string>> bad = {
      {"unit", "--count"},          {"unit", "--count", "0"},
      {"unit", "--count", "251"},   {"unit", "--count", "2x"},
      {"unit", "--plug-at", "1,0"}, {"unit", "--count", "1", "--plug-at", "0,1"},
      {"unit", "--plug-at", "1,"},  {"unit", "--plug-at", "-1"}};
  for (const auto& args : bad) {
    error.clear();
    EXPECT_FALSE(ParseFleetOptions(args, error)) << args.back();
    EXPECT_FALSE(error.empty()) << args.back();
  }
}

}  // namespace
}  // namespace orvo::sim
