#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "serial_engine/app_command.h"
#include "tests/sim/unit_harness.h"

namespace orvo::sim {
namespace {

using testing::Bytes;
using testing::UnitHarness;
using ByteVector = std::vector<std::uint8_t>;

UnitConfig BootConfig(UnitBootProtocol protocol) {
  UnitConfig config;
  config.bootloader = protocol;
  config.start_in_bootloader = true;
  config.device_id = 0x0B1;
  config.revision = 0x03;
  config.version_major = 2;
  config.version_minor = 7;
  config.boot_start = 0;
  config.boot_size = 0x800;
  return config;
}

// Data that holds each control byte of the frames.
ByteVector PatternData(std::size_t size, std::uint8_t seed) {
  ByteVector data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 3);
  data[0] = 0x04;
  data[1] = 0x05;
  data[2] = 0x0F;
  return data;
}

struct ProtocolCase {
  UnitBootProtocol unit;
  BootProtocol frames;
  std::uint16_t number;
};

class UnitBootloaderTest : public ::testing::TestWithParam<ProtocolCase> {
 protected:
  UnitHarness h{BootConfig(GetParam().unit)};
  BootProtocol p = GetParam().frames;
  std::uint16_t number = GetParam().number;

  ByteVector Read(std::uint32_t address, std::uint16_t length) {
    const BootReply reply = h.Frame(ReadFrame(p, address, length));
    EXPECT_TRUE(CheckBootReply(number, reply.span()));
    const std::size_t first = ReadReplyDataOffset(p);
    const ByteVector all = Bytes(reply);
    if (all.size() < first + length) return {};
    return ByteVector(all.begin() + static_cast<std::ptrdiff_t>(first),
                      all.begin() + static_cast<std::ptrdiff_t>(first + length));
  }
  // A write of `data` with the count field each protocol expects for it.
  bool Write(std::uint32_t address, const ByteVector& data) {
    const std::uint8_t count = static_cast<std::uint8_t>(
        p == BootProtocol::kAn851 ? data.size() / 8 : data.size() / h.unit.config().write_block);
    return CheckBootReply(number, h.Frame(WriteFrame(p, address, count, data)).span());
  }
  bool Erase(std::uint32_t address) {
    return CheckBootReply(number, h.Frame(EraseFrame(p, address)).span());
  }
};

TEST_P(UnitBootloaderTest, VersionAndDeviceId) {
  const BootReply version = h.Frame(VersionRequestFrame(p));
  ASSERT_TRUE(CheckBootReply(number, version.span()));
  EXPECT_EQ(ParseBootVersion(p, version.span()).major, 2);
  EXPECT_EQ(ParseBootVersion(p, version.span()).minor, 7);

  const BootReply id = h.Frame(DeviceIdRequestFrame(p));
  ASSERT_TRUE(CheckBootReply(number, id.span()));
  const ProcessorId processor = ParseProcessorId(p, id.span());
  EXPECT_EQ(processor.id, 0x0B1);
  // The revision the updater shows is the low five bits of DEVID1.
  EXPECT_EQ(processor.revision, 0x03);
  EXPECT_EQ(Read(0x3FFFFE, 2), (ByteVector{(0x1 << 5) | 0x03, 0x0B1 >> 3}));
  EXPECT_EQ(h.unit.CommandCount(UnitCommand::kBootVersion), 1);
  EXPECT_EQ(h.unit.CommandCount(UnitCommand::kBootRead), 2);
}

TEST_P(UnitBootloaderTest, EraseWriteReadBack) {
  const ByteVector data = PatternData(64, 0x30);
  ASSERT_TRUE(Erase(0x1000));
  ASSERT_TRUE(Write(0x1000, data));
  EXPECT_EQ(Read(0x1000, 64), data);
  EXPECT_EQ(h.unit.FlashRange(0x1000, 0x1040), data);
  // Flash only clears bits: writing again without an erase ANDs the data.
  ByteVector second(64, 0xF0);
  ASSERT_TRUE(Write(0x1000, second));
  EXPECT_EQ(h.unit.flash().Read(0x1003), data[3] & 0xF0);
  EXPECT_EQ(h.unit.bad_frames(), 0);
}

TEST_P(UnitBootloaderTest, BadCheckGetsNoAnswer) {
  ByteVector frame = VersionRequestFrame(p);
  frame[frame.size() - 2] ^= 0x01;  // check byte (never escaped in these frames)
  EXPECT_TRUE(h.Frame(frame).empty());
  EXPECT_EQ(h.unit.bad_frames(), 1);
  EXPECT_EQ(h.unit.CommandCount(UnitCommand::kBootVersion), 0);
  // The next good frame is answered.
  EXPECT_FALSE(h.Frame(VersionRequestFrame(p)).empty());
}

TEST_P(UnitBootloaderTest, ProtectedAreaIsLeftAlone) {
  h.unit.flash().Load(0x0000, ByteVector(0x800, 0xA5));
  ASSERT_TRUE(Erase(0x07C0));
  ASSERT_TRUE(Write(0x0700, ByteVector(64, 0x00)));
  EXPECT_EQ(h.unit.FlashRange(0x0700, 0x0800), ByteVector(0x100, 0xA5));
  EXPECT_GE(h.unit.flash().protected_hits(), 2);
}

TEST_P(UnitBootloaderTest, Faults) {
  auto& faults = h.unit.faults();
  faults.Add({UnitCommand::kBootWrite, FaultKind::kFailWrite, 1, 1});
  faults.Add({UnitCommand::kBootWrite, FaultKind::kRefuse, 2, 1});
  faults.Add({UnitCommand::kBootWrite, FaultKind::kDrop, 3, 1});
  faults.Add({UnitCommand::kBootVersion, FaultKind::kCorrupt, 1, 1});
  faults.Add({UnitCommand::kBootVersion, FaultKind::kDelay, 2, 1, std::chrono::seconds(2)});
  faults.Add({UnitCommand::kBootRead, FaultKind::kUnplug, 1, 1});
  const ByteVector data = PatternData(64, 0x10);
  ASSERT_TRUE(Erase(0x2000));

  // Failed write: acknowledged, memory unchanged.
  EXPECT_TRUE(Write(0x2000, data));
  EXPECT_EQ(h.unit.FlashRange(0x2000, 0x2040), ByteVector(64, 0xFF));
  // Refused write: no answer, memory unchanged.
  EXPECT_TRUE(h.Frame(WriteFrame(p, 0x2000, p == BootProtocol::kAn851 ? 8 : 1, data)).empty());
  EXPECT_EQ(h.unit.FlashRange(0x2000, 0x2040), ByteVector(64, 0xFF));
  // Dropped reply: no answer, but the write happened.
  EXPECT_TRUE(h.Frame(WriteFrame(p, 0x2000, p == BootProtocol::kAn851 ? 8 : 1, data)).empty());
  EXPECT_EQ(h.unit.FlashRange(0x2000, 0x2040), data);

  const BootReply corrupt = h.Frame(VersionRequestFrame(p));
  EXPECT_FALSE(corrupt.empty());
  EXPECT_FALSE(CheckBootReply(number, corrupt.span()));
  const auto delayed = h.Send(VersionRequestFrame(p));
  ASSERT_EQ(delayed.size(), 1u);
  EXPECT_EQ(delayed[0].delay, h.unit.config().boot_reply_delay + std::chrono::seconds(2));

  EXPECT_TRUE(h.Frame(DeviceIdRequestFrame(p)).empty());
  EXPECT_TRUE(h.Frame(VersionRequestFrame(p)).empty());
  EXPECT_EQ(h.unit.mode(), UnitModel::Mode::kSilent);
  EXPECT_EQ(h.unit.CommandCount(UnitCommand::kBootWrite), 3);
}

TEST_P(UnitBootloaderTest, ReplyDelayIncludesEraseAndWriteTimes) {
  const auto erase = h.Send(EraseFrame(p, 0x3000));
  ASSERT_EQ(erase.size(), 1u);
  const auto& config = h.unit.config();
  const int blocks = p == BootProtocol::kAn851 ? 1 : 4;
  EXPECT_EQ(erase[0].delay, config.boot_reply_delay + config.erase_time * blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, UnitBootloaderTest,
    ::testing::Values(ProtocolCase{UnitBootProtocol::kAn1310, BootProtocol::kAn1310, 1310},
                      ProtocolCase{UnitBootProtocol::kAn851, BootProtocol::kAn851, 851}),
    [](const auto& param_info) { return std::to_string(param_info.param.number); });

TEST(UnitAn1310Test, EraseTakesFourBlocksDownward) {
  UnitConfig config = BootConfig(UnitBootProtocol::kAn1310);
  config.erase_block = 64;
  UnitHarness h(config);
  h.unit.flash().Load(0x0800, ByteVector(0x200, 0x00));
  // 0x0905 lies in the block at 0x0900: blocks 0x0900, 0x08C0, 0x0880, 0x0840.
  ASSERT_TRUE(CheckBootReply(1310, h.Frame(EraseFrame(BootProtocol::kAn1310, 0x0905)).span()));
  EXPECT_EQ(h.unit.FlashRange(0x0800, 0x0840), ByteVector(0x40, 0x00));
  EXPECT_EQ(h.unit.FlashRange(0x0840, 0x0940), ByteVector(0x100, 0xFF));
  EXPECT_EQ(h.unit.FlashRange(0x0940, 0x0A00), ByteVector(0xC0, 0x00));
}

TEST(UnitAn1310Test, WriteTakesBWriteBlocks) {
  UnitConfig config = BootConfig(UnitBootProtocol::kAn1310);
  config.write_block = 16;
  UnitHarness h(config);
  const ByteVector data = PatternData(48, 0x40);
  // B = 2: only the first 32 bytes are written.
  ASSERT_TRUE(
      CheckBootReply(1310, h.Frame(WriteFrame(BootProtocol::kAn1310, 0x1000, 2, data)).span()));
  EXPECT_EQ(h.unit.FlashRange(0x1000, 0x1020), ByteVector(data.begin(), data.begin() + 32));
  EXPECT_EQ(h.unit.FlashRange(0x1020, 0x1030), ByteVector(16, 0xFF));
}

TEST(UnitAn1310Test, RunApplicationIsSilentAndStartsTheApplication) {
  UnitHarness h(BootConfig(UnitBootProtocol::kAn1310));
  EXPECT_TRUE(h.Frame(RestartFrame(BootProtocol::kAn1310)).empty());
  EXPECT_EQ(h.unit.restarts(), 1);
  EXPECT_EQ(h.unit.mode(), UnitModel::Mode::kStarting);
  h.Wait(std::chrono::seconds(1));
  EXPECT_TRUE(h.Command(PatchedAppCommand("ID?", PatchMode::kPrefix, {'0', '0'}) + "\r")
                  .starts_with(":00ADR=01"));

  UnitConfig answering = BootConfig(UnitBootProtocol::kAn1310);
  answering.answer_run_application = true;
  UnitHarness h2(answering);
  EXPECT_TRUE(CheckBootReply(1310, h2.Frame(RestartFrame(BootProtocol::kAn1310)).span()));
}

TEST(UnitAn1310Test, ExtraStartBytesAndSplitFramesAreFine) {
  UnitHarness h(BootConfig(UnitBootProtocol::kAn1310));
  ByteVector frame = DeviceIdRequestFrame(BootProtocol::kAn1310);
  frame.insert(frame.begin(), {0x0F, 0x0F, 0x0F});
  BootReply reply;
  BootUnescaper unescaper;
  for (std::uint8_t byte : frame) {
    for (const Emission& e : h.Send(std::span(&byte, 1))) unescaper.Feed(e.bytes, reply);
  }
  EXPECT_EQ(ParseProcessorId(BootProtocol::kAn1310, reply.span()).id, 0x0B1);
}

TEST(UnitAn851Test, EraseIsOneRowAndRestartWritesTheEeprom) {
  UnitHarness h(BootConfig(UnitBootProtocol::kAn851));
  h.unit.flash().Load(0x0800, ByteVector(0xC0, 0x00));
  const BootReply erase = h.Frame(EraseFrame(BootProtocol::kAn851, 0x0850));
  ASSERT_TRUE(CheckBootReply(851, erase.span()));
  EXPECT_EQ(erase[2], 0x03);  // the command echoed
  EXPECT_EQ(h.unit.FlashRange(0x0800, 0x0840), ByteVector(0x40, 0x00));
  EXPECT_EQ(h.unit.FlashRange(0x0840, 0x0880), ByteVector(0x40, 0xFF));
  EXPECT_EQ(h.unit.FlashRange(0x0880, 0x08C0), ByteVector(0x40, 0x00));

  const BootReply restart = h.Frame(RestartFrame(BootProtocol::kAn851));
  ASSERT_TRUE(CheckBootReply(851, restart.span()));
  EXPECT_EQ(restart[2], 0x05);
  EXPECT_EQ(h.unit.eeprom()[0xFF], 0x00);
  EXPECT_EQ(h.unit.restarts(), 1);
  EXPECT_EQ(h.unit.mode(), UnitModel::Mode::kBootloader);
}

TEST(UnitAn851Test, WriteUnitsOfEightOrTwo) {
  const ByteVector data = PatternData(16, 0x60);
  for (std::uint32_t unit_size : {8u, 2u}) {
    UnitConfig config = BootConfig(UnitBootProtocol::kAn851);
    config.an851_write_unit = unit_size;
    UnitHarness h(config);
    const auto count = static_cast<std::uint8_t>(16 / unit_size);
    ASSERT_TRUE(
        CheckBootReply(851, h.Frame(WriteFrame(BootProtocol::kAn851, 0x1000, count, data)).span()));
    EXPECT_EQ(h.unit.FlashRange(0x1000, 0x1010), data) << unit_size;
    // A count of one unit writes only that much.
    ASSERT_TRUE(
        CheckBootReply(851, h.Frame(WriteFrame(BootProtocol::kAn851, 0x2000, 1, data)).span()));
    EXPECT_EQ(h.unit.FlashRange(0x2000, 0x2000 + unit_size),
              ByteVector(data.begin(), data.begin() + unit_size));
    EXPECT_EQ(h.unit.flash().Read(0x2000 + unit_size), 0xFF);
  }
}

TEST(UnitAn851Test, OneStartByteIsNotAFrame) {
  UnitHarness h(BootConfig(UnitBootProtocol::kAn851));
  const ByteVector frame = VersionRequestFrame(BootProtocol::kAn851);
  EXPECT_TRUE(h.Frame(ByteVector(frame.begin() + 1, frame.end())).empty());
  const BootReply reply = h.Frame(frame);
  EXPECT_EQ(Bytes(reply).size(), 8u);
  EXPECT_EQ(reply[2], 0x00);
  EXPECT_EQ(reply[3], 0x02);
}

}  // namespace
}  // namespace orvo::sim
