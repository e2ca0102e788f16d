#include <gtest/gtest.h>

#include "sim/links/sim_d2xx.h"
#include "tests/links/scripted_model.h"

namespace orvo::test {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class SimConverterTest : public ::testing::Test {
 public:
  void SetUp() override {
    d2xx.Plug({.serial = "A1"}, &unit);
    ASSERT_EQ(d2xx.FT_OpenEx("A1", handle), kFtOk);
    ASSERT_EQ(d2xx.FT_SetBaudRate(handle, 19200), kFtOk);
  }

  VirtualClock clock;
  sim::SimD2xxDriver d2xx{clock};
  ScriptedModel unit;
  FT_HANDLE handle = 0;
};

TEST_F(SimConverterTest, HostBytesReachTheModelAfterTheirLineTime) {
  std::uint32_t written = 0;
  ASSERT_EQ(d2xx.FT_Write(handle, Bytes("abcd"), written), kFtOk);
  EXPECT_EQ(written, 4u);
  clock.AdvanceTo(sim::ByteTime(19200) * 4 - 1ns);
  EXPECT_EQ(unit.received, "");
  clock.AdvanceTo(sim::ByteTime(19200) * 4);
  EXPECT_EQ(unit.received, "abcd");
}

TEST_F(SimConverterTest, WaitForReceiveReturnsAtTheFirstByteOrAtTheBudgetsEnd) {
  unit.Reply({"OK"}, 10ms);
  std::uint32_t written = 0, waiting = 0;
  ASSERT_EQ(d2xx.FT_Write(handle, Bytes("X\r"), written), kFtOk);
  ASSERT_EQ(d2xx.WaitForReceive(handle, 1'000'000, waiting), kFtOk);
  EXPECT_EQ(waiting, 1u);
  const Duration first = sim::ByteTime(19200) * 2 + 10ms + sim::ByteTime(19200);
  EXPECT_EQ(clock.Now(), first);

  std::array<std::uint8_t, 256> buffer{};
  std::uint32_t got = 0;
  ASSERT_EQ(d2xx.FT_Read(handle, buffer, got), kFtOk);
  EXPECT_EQ(got, 1u);
  ASSERT_EQ(d2xx.WaitForReceive(handle, 100, waiting), kFtOk);
  EXPECT_EQ(waiting, 1u);
  ASSERT_EQ(d2xx.FT_Read(handle, buffer, got), kFtOk);
  ASSERT_EQ(d2xx.WaitForReceive(handle, 100, waiting), kFtOk);
  EXPECT_EQ(waiting, 0u);
  EXPECT_EQ(clock.Now(), first + sim::ByteTime(19200) + D2xxDriver::kStatusQueryCost * 100);
}

TEST_F(SimConverterTest, XoffFromTheUnitHoldsHostWritesUntilTheWriteTimeOut) {
  ASSERT_EQ(d2xx.FT_SetFlowControl(handle, kFtFlowXonXoff, 0x11, 0x13), kFtOk);
  ASSERT_EQ(d2xx.FT_SetTimeouts(handle, 1, 600), kFtOk);
  unit.OnFirstByte("\x13");
  std::uint32_t written = 0;
  const Duration start = clock.Now();
  ASSERT_EQ(d2xx.FT_Write(handle, Bytes("0123456789"), written), kFtOk);
  // The XOFF comes back while the next bytes are on the wire.
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 10u);
  EXPECT_EQ(clock.Now() - start, 600ms);
  std::uint32_t rx = 0, tx = 0, event = 0;
  ASSERT_EQ(d2xx.FT_GetStatus(handle, rx, tx, event), kFtOk);
  EXPECT_EQ(rx, 0u);  // flow characters are not received data
  EXPECT_TRUE(d2xx.LineOf("A1")->HostPaused());
}

TEST_F(SimConverterTest, XonResumesHeldWrites) {
  ASSERT_EQ(d2xx.FT_SetFlowControl(handle, kFtFlowXonXoff, 0x11, 0x13), kFtOk);
  ASSERT_EQ(d2xx.FT_SetTimeouts(handle, 1, 600), kFtOk);
  unit.OnFirstByte("\x13");
  unit.Reply({"\x11"}, 100ms);  // XON 100 ms after the line's CR... which is held
  std::uint32_t written = 0;
  ASSERT_EQ(d2xx.FT_Write(handle, Bytes("a\r"), written), kFtOk);
  EXPECT_EQ(written, 2u);  // XOFF arrives after both bytes left
  ASSERT_EQ(d2xx.FT_Write(handle, Bytes("bc"), written), kFtOk);
  EXPECT_EQ(written, 2u);  // held until the XON, then sent
  EXPECT_GE(clock.Now(), 100ms);
}

TEST_F(SimConverterTest, UnpluggedConverterReportsGoneAndRefusesIo) {
  d2xx.UnplugAt(1s, "A1");
  std::uint32_t waiting = 0;
  ASSERT_EQ(d2xx.WaitForReceive(handle, 60'000, waiting), kFtOk);  // 2.1 s
  std::uint32_t rx = 0, tx = 0, event = 0;
  ASSERT_EQ(d2xx.FT_GetStatus(handle, rx, tx, event), kFtOk);
  EXPECT_EQ(event, kFtEventDeviceGone);
  std::uint32_t written = 0;
  EXPECT_NE(d2xx.FT_Write(handle, Bytes("x"), written), kFtOk);
  std::uint32_t count = 0;
  ASSERT_EQ(d2xx.FT_ListDevices(count), kFtOk);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace orvo::test
