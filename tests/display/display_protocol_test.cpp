// The SLCD queries, the checksums and the reply scans, each on its own.
#include <string>

#include "display/display_crc.h"
#include "display/reply_scan.h"
#include "sim/display/slcd_controller.h"
#include "tests/display/display_session.h"
#include "tests/links/scripted_model.h"

namespace orvo::test {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DisplayCrcTest, CatalogueCheckValues) {
  EXPECT_EQ(Crc16Mcrf4xx(0xFFFF, Bytes("123456789")), 0x6F91);
  EXPECT_EQ(Crc16Modbus(0xFFFF, Bytes("123456789")), 0x4B37);
  EXPECT_EQ(SlcdChecksum(0xFFFF, Bytes("123456789"), 1), 0x6F91);
  EXPECT_EQ(SlcdChecksum(0xFFFF, Bytes("123456789"), 2), 0x4B37);
  EXPECT_EQ(SlcdChecksum(0xFFFF, Bytes("123456789"), 3), 0x4B37);
  EXPECT_EQ(Crc16Modbus(0xFFFF, {}), 0xFFFF);
}

TEST(DisplayCrcTest, CarriesFromChunkToChunk) {
  const std::string text = "The image goes down in chunks of up to 128 bytes.";
  for (int model = 1; model <= 3; ++model) {
    const std::uint16_t whole = SlcdChecksum(0xFFFF, Bytes(text), model);
    std::uint16_t crc = 0xFFFF;
    for (std::size_t at = 0; at < text.size(); at += 7) {
      crc = SlcdChecksum(crc, Bytes(std::string_view(text).substr(at, 7)), model);
    }
    EXPECT_EQ(crc, whole) << model;
  }
  // The simulated controller computes bit by bit; both agree.
  sim::SlcdConfig config;
  config.model = 1;
  config.flash_size = 64;
  sim::SlcdController slcd(config);
  EXPECT_EQ(slcd.Checksum(0, 63), Crc16Mcrf4xx(0xFFFF, slcd.flash()));
}

TEST(ReplyScanTest, PatternsLikeACScan) {
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::uint32_t x = 0;
  ReplyScan numbers("  4194304 4096\r>");
  EXPECT_TRUE(numbers.Decimal(a));
  numbers.SkipBlanks();
  EXPECT_TRUE(numbers.Decimal(b));
  EXPECT_EQ(a, 4194304);
  EXPECT_EQ(b, 4096);
  ReplyScan hex("0x6F91\r");
  EXPECT_TRUE(hex.Literal('0') && hex.Literal('x') && hex.Hex(x));
  EXPECT_EQ(x, 0x6F91u);
  ReplyScan wraps("99999999999");
  EXPECT_TRUE(wraps.Decimal(a));  // wraps like a 32-bit field, no overflow trap
  ReplyScan none("xyz");
  EXPECT_FALSE(none.Decimal(a));
  EXPECT_FALSE(none.Hex(x));
  ReplyScan negative("-12");
  EXPECT_TRUE(negative.Decimal(a));
  EXPECT_EQ(a, -12);
}

// The three queries against a scripted controller on a converter.
class DisplayQueryTest : public SimSessionTest {
 public:
  void SetUp() override {
    PlugConverter("Q1", &model);
    Init();
    Tick();
    Tick();
    ASSERT_TRUE(SlotReady(0));
    dialog->m_nState = 14;
  }
  ScriptedModel model;
};

TEST_F(DisplayQueryTest, ModelAndVersionReplies) {
  struct Case {
    const char* reply;
    bool ok;
    int model;
    std::array<std::int32_t, 3> version;
  };
  const Case cases[] = {
      {"SLCD5-PLUS V6.0.2\r", true, 3, {6, 0, 2}},
      {"SLCD5 V5.1.14\r", true, 2, {5, 1, 14}},
      {"SLCD5\r", true, 2, {9, 9, 9}},  // no " V": version left as it was
      {"SLCD5 V5.1\r", false, 2, {5, 1, 9}},
      {"3.2.7 SLCD43\r", true, 1, {3, 2, 7}},
      {":4.0.1 SLCD\r", true, 1, {4, 0, 1}},
      {"SLCD v2\r", false, 1, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    model.Reply({c.reply});
    dialog->m_display.m_anDisplayVersion = {9, 9, 9};
    EXPECT_EQ(DisplayReadModel(*dialog, 0), c.ok) << c.reply;
    EXPECT_EQ(dialog->m_display.m_nDisplayModel, c.model) << c.reply;
    EXPECT_EQ(dialog->m_display.m_anDisplayVersion, c.version) << c.reply;
  }
}

TEST_F(DisplayQueryTest, ThreeRoundsWithoutAModelNameFail) {
  model.Reply({"hello\r"});
  model.Reply({"SLCX 1.2.3\r"});
  // The third round is silent.
  EXPECT_FALSE(DisplayReadModel(*dialog, 0));
  EXPECT_EQ(dialog->m_display.m_nDisplayModel, 0);
  EXPECT_EQ(model.received, "vers\rvers\rvers\r");
}

TEST_F(DisplayQueryTest, FlashSizeRepliesByModel) {
  struct Case {
    int model;
    const char* reply;
    bool ok;
    std::int32_t size;
    std::int32_t sector;
  };
  const Case cases[] = {
      {1, "1048576\r", true, 1048576, 65536}, {2, "4194304 4096\r", true, 4194304, 4096},
      {3, "4194304\r", false, 4194304, 0},    {1, "none\r", false, 0, 65536},
      {0, "4194304 4096\r", false, 0, 0},
  };
  for (const Case& c : cases) {
    model.Reply({c.reply});
    dialog->m_display.m_nDisplayModel = c.model;
    dialog->m_display.m_nSectorSize = 0;
    std::int32_t size = 0;
    EXPECT_EQ(DisplayReadFlashSize(*dialog, 0, size), c.ok) << c.reply;
    EXPECT_EQ(size, c.size) << c.reply;
    EXPECT_EQ(dialog->m_display.m_nSectorSize, c.sector) << c.reply;
  }
  EXPECT_EQ(model.received, "xma\rxma\rxma\rxma\rxma\r");
}

TEST_F(DisplayQueryTest, WakeSendsTheSequenceAndOneReturnPerSilentRead) {
  dialog->m_nState = 13;
  EXPECT_FALSE(DisplayWake(*dialog, 0));
  EXPECT_EQ(model.received, std::string("\r\r\r*abt\r Q\r\r") + "\r\r\r\r");
}

TEST_F(DisplayQueryTest, WakeTakesAPromptAfterOtherLines) {
  dialog->m_nState = 13;
  model.Reply({"booting\r", "still booting\r"});  // first CR of the wake sequence
  model.Reply({">"});
  EXPECT_TRUE(DisplayWake(*dialog, 0));
}

}  // namespace
}  // namespace orvo::test
