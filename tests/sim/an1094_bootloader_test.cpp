// The AN1094 unit model: raw command bytes in, raw replies out.
#include <gtest/gtest.h>

#include "tests/sim/unit_harness.h"

namespace orvo::sim::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

UnitConfig An1094Config() {
  UnitConfig config;
  config.bootloader = UnitBootProtocol::kAn1094;
  config.start_in_bootloader = true;
  config.device_id = 0x4D2F;
  return config;
}

Bytes Joined(const std::vector<Emission>& out) {
  Bytes bytes;
  for (const Emission& e : out) bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
  return bytes;
}

Bytes WriteRow(std::uint32_t word_address, const Bytes& data) {
  Bytes bytes = {0x03, static_cast<std::uint8_t>(word_address),
                 static_cast<std::uint8_t>(word_address >> 8),
                 static_cast<std::uint8_t>(word_address >> 16)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

Bytes RowData() {
  Bytes data(96);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return data;
}

TEST(An1094UnitTest, ReadIdGivesTheIdLowByteFirst) {
  UnitHarness h(An1094Config());
  const Bytes reply = Joined(h.Send(Bytes{0x09}));
  ASSERT_EQ(reply.size(), 8u);
  EXPECT_EQ(reply[0], 0x2F);
  EXPECT_EQ(reply[1], 0x4D);
}

TEST(An1094UnitTest, WrittenRowReadsBackHighByteFirstAndIsStoredAsPacked) {
  UnitHarness h(An1094Config());
  const Bytes data = RowData();
  EXPECT_EQ(Joined(h.Send(WriteRow(40 * 64, data))), Bytes{0x01});
  const auto stored = h.unit.an1094()->Row(40);
  EXPECT_EQ(Bytes(stored.begin(), stored.end()), data);

  const Bytes reply = Joined(h.Send(Bytes{0x02, 0x00, 0x0A, 0x00}));  // word 0xA00 = row 40
  ASSERT_EQ(reply.size(), 96u);
  for (std::size_t i = 0; i < 96; i += 3) {
    EXPECT_EQ(reply[i], data[i + 2]);
    EXPECT_EQ(reply[i + 1], data[i + 1]);
    EXPECT_EQ(reply[i + 2], data[i]);
  }
}

TEST(An1094UnitTest, RowZeroStartsWithTheJumpIntoTheBootloader) {
  UnitHarness h(An1094Config());
  const Bytes reply = Joined(h.Send(Bytes{0x02, 0x00, 0x00, 0x00}));
  ASSERT_EQ(reply.size(), 96u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0x04, 0x01, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(reply[6], 0xFF);
}

TEST(An1094UnitTest, BootloaderRowsRefuseWrites) {
  UnitHarness h(An1094Config());
  EXPECT_EQ(Joined(h.Send(WriteRow(0x100, RowData()))), Bytes{0x00});
  EXPECT_EQ(h.unit.an1094()->Row(4)[0], 0x00);
}

TEST(An1094UnitTest, ConfigurationTakesSevenRecordsAfterOneCommandByte) {
  UnitHarness h(An1094Config());
  EXPECT_EQ(Joined(h.Send(Bytes{0x07, 0x01, 0xCD, 0xCD})), Bytes{0x01});
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Joined(h.Send(Bytes{0x01, 0xCD, 0xCD})), Bytes{0x01});
  EXPECT_EQ(h.unit.an1094()->config_records().size(), 7u);
  // Back to commands: the next 09 is a read id again.
  EXPECT_EQ(Joined(h.Send(Bytes{0x09})).size(), 8u);
}

TEST(An1094UnitTest, ResetStartsTheApplication) {
  UnitHarness h(An1094Config());
  EXPECT_TRUE(h.Send(Bytes{0x08}).empty());
  EXPECT_EQ(h.unit.restarts(), 1);
  h.Wait(std::chrono::seconds(1));
  EXPECT_FALSE(h.Command(UnitApplication::Line("00", "ID?")).empty());
}

TEST(An1094UnitTest, FaultsDamageOrDropTheAcknowledge) {
  UnitHarness h(An1094Config());
  h.unit.faults().Add({UnitCommand::kBootWrite, FaultKind::kCorrupt, 1, 1});
  h.unit.faults().Add({UnitCommand::kBootWrite, FaultKind::kDrop, 2, 1});
  h.unit.faults().Add({UnitCommand::kBootWrite, FaultKind::kFailWrite, 3, 1});
  EXPECT_EQ(Joined(h.Send(WriteRow(64, RowData()))), Bytes{0xFE});
  EXPECT_TRUE(h.Send(WriteRow(64, RowData())).empty());
  EXPECT_EQ(Joined(h.Send(WriteRow(128, RowData()))), Bytes{0x01});
  EXPECT_EQ(h.unit.an1094()->Row(2)[0], 0xFF);  // acknowledged, not written
}

TEST(An1094UnitTest, ApplicationTextDoesNotDisturbTheBootloader) {
  UnitHarness h(An1094Config());
  EXPECT_TRUE(h.SendText(":00ID?7A\r").empty());
  EXPECT_EQ(Joined(h.Send(Bytes{0x09})).size(), 8u);
}

}  // namespace
}  // namespace orvo::sim::testing
