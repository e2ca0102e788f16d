// orvo-sim's display device: its options and the converter in front of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/tool/input_wire.h"
#include "sim/tool/sim_options.h"

namespace orvo::sim {
namespace {

TEST(DisplaySimOptionsTest, DisplayKindTakesAModelAndTheUnitOptions) {
  std::string error;
  const auto options = ParseSimOptions(
      {"display", "--model", "2", "--sector-size", "8192", "--slcd-flash-size", "0x200000",
       "--write-rate", "3000", "--fault", "wrong-checksum", "--password", "9999", "--once"},
      error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->kind, SimKind::kDisplay);
  EXPECT_EQ(options->display.model, 2);
  EXPECT_EQ(options->display.sector_size, 8192u);
  EXPECT_EQ(options->display.flash_size, 0x200000u);
  EXPECT_EQ(options->display.write_rate, 3000u);
  EXPECT_TRUE(options->display.wrong_checksum);
  EXPECT_EQ(options->unit.password, "9999");
  EXPECT_TRUE(options->once);
}

TEST(DisplaySimOptionsTest, Mistakes) {
  const std::vector<std::vector<std::string>> cases = {
      {"display"},
      {"display", "--model", "4"},
      {"display", "--model", "0"},
      {"display", "--model", "1", "--fault", "melted"},
      {"display", "--model", "1", "--write-rate", "0"},
      {"screen", "--model", "1"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(ParseSimOptions(args, error)) << args.size();
    EXPECT_FALSE(error.empty());
  }
}

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

TEST(InputWireTest, PacesHostBytesAtTheBaudRate) {
  InputWire wire(19200, true);
  const std::vector<std::uint8_t> bytes(100, 0x55);
  wire.Push(bytes, Duration{0});
  std::size_t delivered = wire.Deliver(Duration{0}).size();
  EXPECT_EQ(delivered, 0u);  // the first byte takes its ten bit times
  // However often the line is looked at, 52 ms carry 99 bytes (10 bits each
  // at 19200 baud), and the hundredth follows within a millisecond.
  delivered += wire.Deliver(std::chrono::milliseconds(26)).size();
  EXPECT_EQ(delivered, 49u);
  delivered += wire.Deliver(std::chrono::milliseconds(52)).size();
  EXPECT_EQ(delivered, 99u);
  EXPECT_EQ(wire.MsUntilNextByte(std::chrono::milliseconds(52)), 1);
  delivered += wire.Deliver(std::chrono::milliseconds(53)).size();
  EXPECT_EQ(delivered, 100u);
  EXPECT_FALSE(wire.MsUntilNextByte(std::chrono::milliseconds(53)).has_value());
}

TEST(InputWireTest, DeviceXoffHoldsTheLineAndStopsTheHost) {
  InputWire wire(19200, true);
  wire.Push(std::vector<std::uint8_t>(50, 1), Duration{0});
  wire.DeviceFlow(kXoff, Duration{0});
  EXPECT_TRUE(wire.Deliver(std::chrono::milliseconds(100)).empty());
  EXPECT_EQ(wire.HostFlow(true, std::chrono::milliseconds(100)), kXoff);
  EXPECT_EQ(wire.HostFlow(true, std::chrono::milliseconds(101)), std::nullopt);  // no repeat
  wire.DeviceFlow(kXon, std::chrono::milliseconds(300));
  EXPECT_FALSE(wire.Deliver(std::chrono::milliseconds(310)).empty());
  EXPECT_EQ(wire.HostFlow(true, std::chrono::milliseconds(310)), kXon);
  EXPECT_EQ(wire.device_holds(), 1);
  EXPECT_EQ(wire.device_held_ms(), 300);
}

TEST(InputWireTest, FullConverterStopsTheHostOnlyWhenItTakesXonXoff) {
  InputWire wire(19200, true);
  wire.Push(std::vector<std::uint8_t>(300, 1), Duration{0});
  EXPECT_EQ(wire.HostFlow(false, Duration{0}), std::nullopt);
  EXPECT_EQ(wire.HostFlow(true, Duration{0}), kXoff);
  wire.Push(std::vector<std::uint8_t>(5, 1), std::chrono::milliseconds(1));
  EXPECT_EQ(wire.max_added_while_stopped(), 5u);
  // Drained below the low mark: the host may go on.
  wire.Deliver(std::chrono::milliseconds(200));
  EXPECT_EQ(wire.HostFlow(true, std::chrono::milliseconds(200)), kXon);
}

TEST(InputWireTest, DisabledPassesEverythingAtOnce) {
  InputWire wire(19200, false);
  wire.Push(std::vector<std::uint8_t>(500, 1), Duration{0});
  EXPECT_EQ(wire.Deliver(Duration{0}).size(), 500u);
  EXPECT_EQ(wire.HostFlow(true, Duration{0}), std::nullopt);
}

}  // namespace
}  // namespace orvo::sim
