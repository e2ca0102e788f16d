// The simulated SLCD controller on its own: replies, erase, flow control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/display/slcd_controller.h"

namespace orvo::sim {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<Emission>& out) {
  std::string text;
  for (const Emission& e : out) text.append(e.bytes.begin(), e.bytes.end());
  return text;
}

TEST(SlcdControllerTest, CommandReplies) {
  struct Case {
    int model;
    const char* command;
    const char* reply;
  };
  const Case cases[] = {
      {3, "\r", ">"},
      {3, "vers\r", "SLCD5-PLUS V6.0.2\r>"},
      {2, "vers\r", "SLCD5 V5.1.14\r>"},
      {1, "vers\r", "3.2.7 SLCD43\r>"},
      {1, "xma\r", "131072\r>"},
      {2, "xma\r", "131072 4096\r>"},
      {2, "xmc 0xFEEB 3\r", "erase done, sector 3\r"},
      {1, "xme 0x10000 0xFEEB\r", "erase done, sector 1\r"},
      {1, "xme 0x10001 0xFEEB\r", "!unknown command: xme 0x10001 0xFEEB\r>"},
      {2, "xme 0x0 0xFEEB\r", "!unknown command: xme 0x0 0xFEEB\r>"},
      {2, "xmc 0xFEEA 0\r", "!unknown command: xmc 0xFEEA 0\r>"},
      {2, "bdld 4 0 200000 2000\r", "!bdld: bad arguments\r>"},
      {2, "bdld 4 0 16 2000\r", "bdld: ready for 16 bytes\r"},
      {1, "*LOAD\r", "!unknown command: *LOAD\r>"},
      {3, "*LOAD\r", "!load: no valid code\r>"},
  };
  for (const Case& c : cases) {
    SlcdConfig config;
    config.model = c.model;
    config.flash_size = 131072;
    SlcdController slcd(config);
    std::vector<Emission> out;
    slcd.Receive(Bytes(c.command), Duration{0}, out);
    EXPECT_EQ(Text(out), c.reply) << c.command;
  }
}

TEST(SlcdControllerTest, EraseBlankCheckAndChecksum) {
  SlcdConfig config;
  config.model = 2;
  config.flash_size = 16384;
  SlcdController slcd(config);
  std::vector<Emission> out;
  slcd.Receive(Bytes("*CEXT\r"), Duration{0}, out);
  EXPECT_EQ(Text(out), "checking 0x0-0x3FFF\rsaw 03 at 0x0\r>");  // the old image
  out.clear();
  slcd.Receive(Bytes("xmc 0xFEEB 0\rxmc 0xFEEB 1\r*CEXT\r"), Duration{0}, out);
  EXPECT_EQ(Text(out),
            "erase done, sector 0\rerase done, sector 1\rchecking 0x0-0x1FFF\rsaw FF\r>");
  EXPECT_EQ(slcd.flash()[8191], 0xFF);
  EXPECT_NE(slcd.flash()[8192], 0xFF);
  // Replies come one after the other, each after its command's work, and
  // every line (the prompt too) on its own, a pause after the one before.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_GE(out[0].delay, config.erase_time);
  EXPECT_GE(out[1].delay, 2 * config.erase_time);  // the second erase waits for the first
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_GE(out[i].delay - out[i - 1].delay, config.line_gap) << i;
  }
  EXPECT_EQ(out[4].bytes, std::vector<std::uint8_t>{'>'});
  out.clear();
  slcd.Receive(Bytes("*CEXT 0x0 0x1FFF\r"), Duration{0}, out);
  char expected[16];
  std::snprintf(expected, sizeof expected, "0x%04X\r>", slcd.Checksum(0, 0x1FFF));
  EXPECT_EQ(Text(out), expected);
}

// Download bytes arriving at the line's pace, XOFF honoured or not.
struct Flow {
  std::vector<Emission> out;
  int xoff = 0;
  int xon = 0;
};

Flow Download(SlcdController& slcd, std::size_t count, bool honour) {
  Flow flow;
  slcd.Receive(Bytes("xmc 0xFEEB 0\rxmc 0xFEEB 1\r"), Duration{0}, flow.out);
  flow.out.clear();
  slcd.Receive(Bytes("bdld 4 0 8192 2000\r"), Duration{0}, flow.out);
  const Duration byte_time = ByteTime(19200);
  Duration now{0};
  Duration paused_until{-1};
  for (std::size_t i = 0; i < count; ++i) {
    now += byte_time;
    if (honour && paused_until > now) now = paused_until;
    std::vector<Emission> out;
    const std::uint8_t byte = 0x5A;
    slcd.Receive(std::span(&byte, 1), now, out);
    for (const Emission& e : out) {
      if (e.bytes == std::vector<std::uint8_t>{0x13}) {
        ++flow.xoff;
        paused_until = Duration::max();
      } else if (e.bytes == std::vector<std::uint8_t>{0x11}) {
        ++flow.xon;
        paused_until = now + e.delay;
      }
      flow.out.push_back(e);
    }
  }
  return flow;
}

TEST(SlcdControllerTest, DownloadPausesTheSenderAndEndsWithThePrompt) {
  SlcdConfig config;
  config.model = 2;
  config.flash_size = 65536;
  SlcdController slcd(config);
  const Flow flow = Download(slcd, 8192, true);
  EXPECT_GT(flow.xoff, 0);
  EXPECT_EQ(flow.xoff, flow.xon);
  EXPECT_EQ(slcd.overflows(), 0);
  EXPECT_LT(slcd.max_buffered(), config.buffer_size);
  EXPECT_EQ(slcd.flash()[8191], 0x5A);
  EXPECT_EQ(flow.out.back().bytes, std::vector<std::uint8_t>{'>'});
}

TEST(SlcdControllerTest, SenderThatIgnoresXoffOverflowsTheBuffer) {
  SlcdConfig config;
  config.model = 2;
  config.flash_size = 65536;
  SlcdController slcd(config);
  slcd.config().write_rate = 500;  // far slower than the line
  const Flow flow = Download(slcd, 4096, false);
  EXPECT_EQ(slcd.overflows(), 1);
  EXPECT_NE(Text(flow.out).find("!bdld: receive buffer overflow"), std::string::npos);
}

TEST(SlcdControllerTest, DownloadWithAGapIsAbandoned) {
  SlcdConfig config;
  config.model = 2;
  SlcdController slcd(config);
  std::vector<Emission> out;
  slcd.Receive(Bytes("bdld 4 0 16 2000\r"), Duration{0}, out);
  out.clear();
  slcd.Receive(Bytes("\r"), std::chrono::seconds(3), out);
  EXPECT_EQ(Text(out), "!bdld: timed out\r>>");
}

}  // namespace
}  // namespace orvo::sim
