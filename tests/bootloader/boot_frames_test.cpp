#include "bootloader/boot_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "bootloader/boot_crc_table.h"

namespace orvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BootCrc16Test, KnownValues) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"run application", {0x08}, 0x8108},
      {"erase command byte", {0x03}, 0x3063},
      {"empty", {}, 0x0000},
      {"check value", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x31C3},
      {"device id read", {0x01, 0xFE, 0xFF, 0x3F, 0x00, 0x02, 0x00}, 0x6DB4},
  };
  for (const auto& c : cases) EXPECT_EQ(BootCrc16(c.bytes), c.crc) << c.name;
}

TEST(BootCrc16Test, TableStartsWithPolynomialMultiples) {
  EXPECT_EQ(kBootCrcTable[0], 0x0000);
  EXPECT_EQ(kBootCrcTable[1], 0x1021);
  EXPECT_EQ(kBootCrcTable[2], 0x2042);
  EXPECT_EQ(kBootCrcTable[3], 0x3063);
  EXPECT_EQ(kBootCrcTable[255], 0x1EF0);
}

TEST(BootCrc16Test, FeedingOnwardEqualsOneCall) {
  const Bytes all = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  std::uint16_t crc = 0;
  for (std::uint8_t byte : all) crc = BootCrc16(std::span(&byte, 1), crc);
  EXPECT_EQ(crc, 0x31C3);
  // After the first byte the running value is that byte's table entry.
  EXPECT_EQ(BootCrc16(std::span(all).first(1)), kBootCrcTable['1']);
  EXPECT_EQ(BootCrc16(std::span(all).subspan(4), BootCrc16(std::span(all).first(4))), 0x31C3);
}

TEST(BootChecksumTest, TwosComplementOfSum) {
  EXPECT_EQ(BootChecksum(Bytes{0x00, 0x02}), 0xFE);
  EXPECT_EQ(BootChecksum(Bytes{}), 0x00);
  EXPECT_EQ(BootChecksum(Bytes{0x05, 0x01, 0xFF, 0x7F, 0x00, 0x00}), 0x7C);
  EXPECT_EQ(BootChecksum(Bytes{0x80, 0x80}), 0x00);
}

TEST(BootFramesTest, FixedFramesByteForByte) {
  struct Case {
    const char* name;
    Bytes frame;
    Bytes expected;
  };
  const Case cases[] = {
      {"851 version",
       VersionRequestFrame(BootProtocol::kAn851),
       {0x0F, 0x0F, 0x00, 0x02, 0xFE, 0x04}},
      {"1310 version",
       VersionRequestFrame(BootProtocol::kAn1310),
       {0x0F, 0x0F, 0x00, 0x00, 0x00, 0x04}},
      {"851 device id",
       DeviceIdRequestFrame(BootProtocol::kAn851),
       {0x0F, 0x0F, 0x01, 0x02, 0xFE, 0xFF, 0x3F, 0xC1, 0x04}},
      {"1310 device id",
       DeviceIdRequestFrame(BootProtocol::kAn1310),
       {0x0F, 0x01, 0xFE, 0xFF, 0x3F, 0x00, 0x02, 0x00, 0xB4, 0x6D, 0x04}},
      {"851 restart",
       RestartFrame(BootProtocol::kAn851),
       {0x0F, 0x0F, 0x05, 0x05, 0x01, 0xFF, 0x7F, 0x00, 0x00, 0x7C, 0x04}},
      {"1310 restart", RestartFrame(BootProtocol::kAn1310), {0x0F, 0x08, 0x08, 0x81, 0x04}},
      {"no protocol has no frame", RestartFrame(BootProtocol::kNone), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.name;
}

TEST(BootFramesTest, EraseFrames) {
  // 851: 03 01 A0 A1 A2, one row. Checksum 03+01+40+08 = 4C -> B4.
  EXPECT_EQ(EraseFrame(BootProtocol::kAn851, 0x000840),
            (Bytes{0x0F, 0x0F, 0x03, 0x01, 0x40, 0x08, 0x00, 0xB4, 0x04}));
  // 1310: page count 4 goes out escaped, and so does the address byte 0x05.
  const Bytes payload = {0x03, 0x00, 0x05, 0x00, 0x00, 0x04};
  const std::uint16_t crc = BootCrc16(payload);
  Bytes expected = {0x0F, 0x03, 0x00, 0x05, 0x05, 0x00, 0x00, 0x05, 0x04};
  for (std::uint8_t byte : {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)}) {
    if (byte == 0x04 || byte == 0x05 || byte == 0x0F) expected.push_back(0x05);
    expected.push_back(byte);
  }
  expected.push_back(0x04);
  EXPECT_EQ(EraseFrame(BootProtocol::kAn1310, 0x000500), expected);
}

TEST(BootFramesTest, WriteFramesEscapeControlBytesAndCheckUnescapedPayload) {
  const Bytes data = {0x04, 0x05, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14};
  // 851: 02 N A0 A1 A2 data, checksum over the unescaped payload.
  Bytes payload851 = {0x02, 0x01, 0x00, 0x10, 0x00};
  payload851.insert(payload851.end(), data.begin(), data.end());
  const std::uint8_t sum = BootChecksum(payload851);
  Bytes expected851 = {0x0F, 0x0F, 0x02, 0x01, 0x00, 0x10, 0x00, 0x05, 0x04,
                       0x05, 0x05, 0x05, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14};
  if (sum == 0x04 || sum == 0x05 || sum == 0x0F) expected851.push_back(0x05);
  expected851.push_back(sum);
  expected851.push_back(0x04);
  EXPECT_EQ(WriteFrame(BootProtocol::kAn851, 0x001000, 1, data), expected851);

  // 1310: 04 A0 A1 A2 00 B data, CRC over the unescaped payload.
  Bytes payload1310 = {0x04, 0x40, 0x00, 0x00, 0x00, 0x01};
  payload1310.insert(payload1310.end(), data.begin(), data.end());
  const Bytes frame = WriteFrame(BootProtocol::kAn1310, 0x000040, 1, data);
  BootUnescaper unescaper;
  BootReply unescaped;
  ASSERT_TRUE(unescaper.Feed(frame, unescaped));
  Bytes body(unescaped.span().begin() + 1, unescaped.span().end() - 3);
  EXPECT_EQ(body, payload1310);
  EXPECT_TRUE(CheckBootReply(1310, unescaped.span()));
  // The command byte 0x04 itself goes out escaped, then each control byte of
  // the data.
  EXPECT_EQ(
      Bytes(frame.begin(), frame.begin() + 14),
      (Bytes{0x0F, 0x05, 0x04, 0x40, 0x00, 0x00, 0x00, 0x01, 0x05, 0x04, 0x05, 0x05, 0x05, 0x0F}));
}

TEST(BootFramesTest, ReadFrames) {
  EXPECT_EQ(ReadFrame(BootProtocol::kAn851, 0x000800, 64),
            (Bytes{0x0F, 0x0F, 0x01, 0x40, 0x00, 0x08, 0x00, 0xB7, 0x04}));
  const Bytes payload = {0x01, 0x00, 0x08, 0x00, 0x00, 0x40, 0x00};
  Bytes expected = BuildBootFrame(BootProtocol::kAn1310, payload);
  EXPECT_EQ(ReadFrame(BootProtocol::kAn1310, 0x000800, 64), expected);
  EXPECT_EQ(expected.front(), 0x0F);
  EXPECT_EQ(expected[1], 0x01);
}

TEST(BootUnescaperTest, Cases) {
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    bool ended;
    Bytes reply;
  };
  const Case cases[] = {
      {"escaped ETX is data",
       {{0x0F, 0x01, 0x05, 0x04, 0x02, 0x04}},
       true,
       {0x0F, 0x01, 0x04, 0x02, 0x04}},
      {"lone DLE at chunk end carries over",
       {{0x0F, 0x01, 0x05}, {0x04, 0x02, 0x04}},
       true,
       {0x0F, 0x01, 0x04, 0x02, 0x04}},
      {"escaped DLE", {{0x0F, 0x05, 0x05, 0x04}}, true, {0x0F, 0x05, 0x04}},
      {"bytes after ETX ignored", {{0x0F, 0x04, 0x33}}, true, {0x0F, 0x04}},
      {"no ETX yet", {{0x0F, 0x01}, {0x02}}, false, {0x0F, 0x01, 0x02}},
  };
  for (const auto& c : cases) {
    BootUnescaper unescaper;
    BootReply reply;
    bool ended = false;
    for (const auto& chunk : c.chunks) {
      if (!ended) ended = unescaper.Feed(chunk, reply);
    }
    EXPECT_EQ(ended, c.ended) << c.name;
    EXPECT_EQ(Bytes(reply.span().begin(), reply.span().end()), c.reply) << c.name;
  }
}

TEST(BootUnescaperTest, ExcessBeyondCapacityDroppedFrameStillEnds) {
  Bytes chunk(150, 0x11);
  chunk.push_back(0x04);
  BootUnescaper unescaper;
  BootReply reply;
  EXPECT_TRUE(unescaper.Feed(chunk, reply));
  EXPECT_EQ(reply.size(), kBootReplyCapacity);
}

// A correct reply of each protocol, unescaped.
Bytes Reply1310(Bytes payload) {
  const std::uint16_t crc = BootCrc16(payload);
  Bytes reply = {0x0F};
  reply.insert(reply.end(), payload.begin(), payload.end());
  reply.push_back(static_cast<std::uint8_t>(crc));
  reply.push_back(static_cast<std::uint8_t>(crc >> 8));
  reply.push_back(0x04);
  return reply;
}

Bytes Reply851(Bytes payload) {
  Bytes reply = {0x0F, 0x0F};
  reply.insert(reply.end(), payload.begin(), payload.end());
  reply.push_back(BootChecksum(payload));
  reply.push_back(0x04);
  return reply;
}

TEST(CheckBootReplyTest, ByProtocolNumber) {
  const Bytes good1310 = Reply1310({0x12, 0x34, 0x01, 0x05});
  Bytes swapped = good1310;
  std::swap(swapped[swapped.size() - 3], swapped[swapped.size() - 2]);
  Bytes no_start1310 = good1310;
  no_start1310[0] = 0x0E;
  const Bytes good851 = Reply851({0x00, 0x02, 0x05, 0x01});
  const Bytes one_start851(good851.begin() + 1, good851.end());
  Bytes bad_sum851 = good851;
  bad_sum851[bad_sum851.size() - 2] ^= 0x01;

  struct Case {
    const char* name;
    std::uint16_t protocol;
    Bytes reply;
    bool ok;
  };
  const Case cases[] = {
      {"1310 correct", 1310, good1310, true},
      {"1310 crc bytes swapped", 1310, swapped, false},
      {"1310 without start byte", 1310, no_start1310, false},
      {"1310 empty payload ack", 1310, {0x0F, 0x00, 0x00, 0x04}, true},
      {"851 correct", 851, good851, true},
      {"8512 correct", 8512, good851, true},
      {"851 one start byte", 851, one_start851, false},
      {"851 wrong checksum", 851, bad_sum851, false},
      {"851 reply judged as 1310", 1310, good851, false},
      {"other protocol passes", 100, {0x01, 0x02, 0x03, 0x04}, true},
      {"shorter than 4 fails", 1310, {0x0F, 0x00, 0x04}, false},
      {"shorter than 4 fails elsewhere", 100, {0x01, 0x02, 0x03}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckBootReply(c.protocol, c.reply), c.ok) << c.name;
}

// Which replies answer which request, by what the protocol repeats of it.
TEST(BootReplyAnswersTest, ByWhatTheReplyRepeats) {
  const Bytes data(16, 0x05);  // escaped on the wire
  struct Case {
    const char* name;
    std::uint16_t protocol;
    std::vector<std::uint8_t> request;
    Bytes reply;
    bool answers;
  };
  const Case cases[] = {
      {"851 read: count and address repeated", 851, ReadFrame(BootProtocol::kAn851, 0x0F04, 64),
       Reply851({0x01, 0x40, 0x04, 0x0F, 0x00, 0xAA}), true},
      {"851 read: the previous block's reply", 851, ReadFrame(BootProtocol::kAn851, 0x0F04, 64),
       Reply851({0x01, 0x40, 0xC4, 0x0E, 0x00, 0xAA}), false},
      {"851 read: another count", 851, ReadFrame(BootProtocol::kAn851, 0x0F04, 64),
       Reply851({0x01, 0x20, 0x04, 0x0F, 0x00, 0xAA}), false},
      {"851 read: a write acknowledgement", 8512, ReadFrame(BootProtocol::kAn851, 0x0F04, 64),
       Reply851({0x02}), false},
      {"851 write: its acknowledgement", 851, WriteFrame(BootProtocol::kAn851, 0x0805, 2, data),
       Reply851({0x02}), true},
      {"851 write: an erase acknowledgement", 851,
       WriteFrame(BootProtocol::kAn851, 0x0805, 2, data), Reply851({0x03}), false},
      {"851 erase: its acknowledgement", 851, EraseFrame(BootProtocol::kAn851, 0x0840),
       Reply851({0x03}), true},
      {"851 version: command and length repeated", 851, VersionRequestFrame(BootProtocol::kAn851),
       Reply851({0x00, 0x02, 0x05, 0x01}), true},
      {"851 version: a read reply", 851, VersionRequestFrame(BootProtocol::kAn851),
       Reply851({0x01, 0x02, 0xFE, 0xFF, 0x3F, 0x43, 0x54}), false},
      {"851 restart: its acknowledgement", 851, RestartFrame(BootProtocol::kAn851),
       Reply851({0x05}), true},
      {"1310 write: its acknowledgement", 1310, WriteFrame(BootProtocol::kAn1310, 0x0805, 1, data),
       Reply1310({0x04}), true},
      {"1310 write: an erase acknowledgement", 1310,
       WriteFrame(BootProtocol::kAn1310, 0x0805, 1, data), Reply1310({0x03}), false},
      {"1310 erase: a write acknowledgement", 1310, EraseFrame(BootProtocol::kAn1310, 0x0F00),
       Reply1310({0x04}), false},
      // A 1310 read reply holds only data: nothing to match.
      {"1310 read: data", 1310, ReadFrame(BootProtocol::kAn1310, 0x0800, 64),
       Reply1310({0x04, 0x11}), true},
      {"other protocols", 1094, ReadFrame(BootProtocol::kAn851, 0x0800, 64), Reply851({0x02}),
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BootReplyAnswers(c.protocol, c.request, c.reply), c.answers) << c.name;
  }
}

TEST(BootReplyParseTest, VersionAndProcessorId) {
  // 851: STX STX 00 02 minor major.
  const BootVersion v851 =
      ParseBootVersion(BootProtocol::kAn851, Reply851({0x00, 0x02, 0x07, 0x01}));
  EXPECT_EQ(v851.major, 1);
  EXPECT_EQ(v851.minor, 7);
  // 1310: the bytes 3 and 4 are read as major, minor.
  const BootVersion v1310 =
      ParseBootVersion(BootProtocol::kAn1310, Reply1310({0x00, 0x02, 0x03, 0x09, 0x02}));
  EXPECT_EQ(v1310.major, 3);
  EXPECT_EQ(v1310.minor, 9);

  // d0 = 0x4A, d1 = 0x2B: id = 0x2B * 8 + 2 = 0x15A, revision = 0x4A & 0x1F = 0x0A.
  const ProcessorId p1310 = ParseProcessorId(BootProtocol::kAn1310, Reply1310({0x4A, 0x2B}));
  EXPECT_EQ(p1310.id, 0x15A);
  EXPECT_EQ(p1310.revision, 0x0A);
  const ProcessorId p851 =
      ParseProcessorId(BootProtocol::kAn851, Reply851({0x01, 0x02, 0xFE, 0xFF, 0x3F, 0x4A, 0x2B}));
  EXPECT_EQ(p851.id, 0x15A);
  EXPECT_EQ(p851.revision, 0x0A);
  // A PIC18F4620 (id 674) of revision 3: d0 = 0x43, d1 = 0x54. The second
  // byte's low bits (0x14) belong to the id, not to the revision.
  const ProcessorId pic18f4620 = ParseProcessorId(BootProtocol::kAn1310, Reply1310({0x43, 0x54}));
  EXPECT_EQ(pic18f4620.id, 674);
  EXPECT_EQ(pic18f4620.revision, 3);
  // A short reply reads as zeros, never past its end.
  EXPECT_EQ(ParseProcessorId(BootProtocol::kAn851, Bytes{0x0F}).id, 0);
  EXPECT_EQ(ReadReplyDataOffset(BootProtocol::kAn851), 7u);
  EXPECT_EQ(ReadReplyDataOffset(BootProtocol::kAn1310), 1u);
}

TEST(BootProtocolForTest, Numbers) {
  EXPECT_EQ(BootProtocolFor(851), BootProtocol::kAn851);
  EXPECT_EQ(BootProtocolFor(8512), BootProtocol::kAn851);
  EXPECT_EQ(BootProtocolFor(1310), BootProtocol::kAn1310);
  EXPECT_EQ(BootProtocolFor(1094), BootProtocol::kNone);
  EXPECT_EQ(BootProtocolFor(0), BootProtocol::kNone);
}

}  // namespace
}  // namespace orvo
