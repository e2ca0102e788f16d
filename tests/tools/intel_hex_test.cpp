/*
 * Feeds short Intel HEX texts to ParseIntelHex and checks the image that comes back: runs of bytes
 * with absolute addresses and source lines, plus separate lists of errors and warnings. Warnings
 * leave ok() true, so a text without an end record still counts as readable.
 */
#include "tools/intel_hex.h"

#include <gtest/gtest.h>

namespace orvo::pack {
namespace {

TEST(IntelHexTest, AddressingModes) {
  // The first record's bytes sum to 04+10+01+02+03+04 = 1E, and the checksum E2 brings that to
  // 100. A changed digit needs a new checksum, or the parser reports an error.
  IntelHexImage image = ParseIntelHex(
      ":0400100001020304E2\r\n"
      "\n"
      ":020000021000EC\n"      // segment 0x1000: base 0x10000
      ":03FFFE00AABBCCCF\n"    // wraps inside the segment
      ":0400000500000800EF\n"  // start address: ignored
      ":020000040002F8\n"      // linear 0x20000
      ":02FFFF001122CD\n"      // runs on past 0x2FFFF
      ":00000001FF\n");
  ASSERT_TRUE(image.ok()) << image.errors[0].message;
  EXPECT_TRUE(image.warnings.empty());
  ASSERT_EQ(image.runs.size(), 4u);
  EXPECT_EQ(image.runs[0].address, 0x0010u);
  EXPECT_EQ(image.runs[0].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(image.runs[0].line, 1u);
  // Segment base 0x10000 plus offset 0xFFFE gives 0x1FFFE. The third byte's offset wraps to 0, so
  // it lands at 0x10000 and needs a run of its own.
  EXPECT_EQ(image.runs[1].address, 0x1FFFEu);
  EXPECT_EQ(image.runs[1].bytes, (std::vector<std::uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(image.runs[2].address, 0x10000u);
  EXPECT_EQ(image.runs[2].bytes, (std::vector<std::uint8_t>{0xCC}));
  // Base 0x20000 plus 0xFFFF. Linear addresses carry on, so 0x22 belongs to 0x30000 in the same
  // run.
  EXPECT_EQ(image.runs[3].address, 0x2FFFFu);
  EXPECT_EQ(image.runs[3].bytes, (std::vector<std::uint8_t>{0x11, 0x22}));
}

TEST(IntelHexTest, ErrorsNameTheirLines) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t line;
    std::string message_part;
  };
  const Case cases[] = {
      {"no colon", ":0400100001020304E2\n0400100001020304E2\n", 2, "start with ':'"},
      {"odd digits", ":0400100001020304E\n", 1, "odd number"},
      {"non-hex digit", ":04001000010203G4E2\n", 1, "non-hex"},
      {"too short", ":0000\n", 1, "shorter"},
      {"count mismatch", "\n:05001000010203041E\n", 2, "holds 4 data bytes but its count says 5"},
      {"checksum", ":0400100001020304E3\n", 1, "wrong checksum E3 (the record needs E2)"},
      {"type 4 count", ":0100000400FB\n", 1, "must carry 2 bytes, not 1"},
      {"type 3 count", ":020000030000FB\n", 1, "must carry 4 bytes"},
      {"unknown type", ":00000006FA\n", 1, "unknown record type 06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IntelHexImage image = ParseIntelHex(c.text);
    ASSERT_EQ(image.errors.size(), 1u);
    EXPECT_EQ(image.errors[0].line, c.line);
    EXPECT_NE(image.errors[0].message.find(c.message_part), std::string::npos)
        << image.errors[0].message;
  }
}

TEST(IntelHexTest, WarnsAboutAMissingEndAndLinesAfterIt) {
  IntelHexImage no_end = ParseIntelHex(":0400100001020304E2\n");
  EXPECT_TRUE(no_end.ok());
  ASSERT_EQ(no_end.warnings.size(), 1u);
  EXPECT_EQ(no_end.warnings[0].message, "no end record");

  IntelHexImage after = ParseIntelHex(":00000001FF\n:0400100001020304E2\nrubbish\n");
  EXPECT_TRUE(after.ok());
  EXPECT_TRUE(after.runs.empty());
  ASSERT_EQ(after.warnings.size(), 1u);
  // The warning carries the end record's line and counts both later lines; "rubbish" raises no
  // error there.
  EXPECT_EQ(after.warnings[0].line, 1u);
  EXPECT_NE(after.warnings[0].message.find("2 lines"), std::string::npos);
}

}  // namespace
}  // namespace orvo::pack
