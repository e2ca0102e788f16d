/*
 * Checks the steps that make a package: HEX runs become whole blocks of 16-byte records, NVM
 * commands become a counted list, a plain ten-line header is loaded, and text is scrambled for
 * storage. The functions return their result and report findings through vectors the caller passes
 * in. LoadPlainHeader and ScramblePlain append to theirs, so a reused vector still holds the
 * errors of earlier calls.
 */
#include "tools/package_body.h"

#include <gtest/gtest.h>

#include "tests/support/package_fixture.h"

namespace orvo::pack {
namespace {

PackageHeader Range(std::uint32_t offset, std::uint32_t end) {
  PackageHeader header;
  header.m_nOffset = offset;
  header.m_nEndAddress = end;
  return header;
}

std::vector<std::uint8_t> Fill(std::size_t count, std::uint8_t value) {
  return std::vector<std::uint8_t>(count, value);
}

// Two F digits per byte: the fill for unused bytes as it appears in a record's text.
std::string Ff(std::size_t bytes) {
  return std::string(2 * bytes, 'F');
}

TEST(RecordBodyTest, NormalisesToWholeBlocksOfSixteenByteRecords) {
  struct Case {
    const char* name;
    std::vector<DataRun> runs;
    PackageHeader header;
    std::vector<std::string> body;
    std::size_t warnings;
  };
  // In the first case seven bytes at 0x0805 fill the 64-byte block from 0x0800: the first record
  // has 5 bytes of FF, 7 of data and 4 of FF, and three records of FF follow. In the last case the
  // end address 0x0847 falls inside the record at 0x0840, which is still written whole, while
  // those from 0x0850 on are dropped.
  const Case cases[] = {
      {"a short run fills its block",
       {{0x0805, Fill(7, 0x11), 1}},
       Range(0x0800, 0x47FF),
       {":10080000" + Ff(5) + "11111111111111" + Ff(4) + "7A", ":10081000" + Ff(16) + "E8",
        ":10082000" + Ff(16) + "D8", ":10083000" + Ff(16) + "C8", ":00000001FF"},
       0},
      {"across 64 KiB",
       {{0xFFFE, Fill(4, 0x22), 1}},
       Range(0x0800, 0x1FFFF),
       {":10FFC000" + Ff(16) + "41", ":10FFD000" + Ff(16) + "31", ":10FFE000" + Ff(16) + "21",
        ":10FFF000" + Ff(14) + "2222CB", ":020000040001F9", ":100000002222" + Ff(14) + "BA",
        ":10001000" + Ff(16) + "F0", ":10002000" + Ff(16) + "E0", ":10003000" + Ff(16) + "D0",
        ":00000001FF"},
       0},
      {"data above 64 KiB starts with its upper address",
       {{0x10000, Fill(64, 0), 1}},
       Range(0x0800, 0x1FFFF),
       {":020000040001F9", ":1000000000000000000000000000000000000000F0",
        ":1000100000000000000000000000000000000000E0",
        ":1000200000000000000000000000000000000000D0",
        ":1000300000000000000000000000000000000000C0", ":00000001FF"},
       0},
      {"data outside the range is left out",
       {{0x07FE, Fill(4, 0x33), 1}, {0x4800, Fill(4, 0x44), 2}},
       Range(0x0800, 0x47FF),
       {":100800003333" + Ff(14) + "90", ":10081000" + Ff(16) + "E8", ":10082000" + Ff(16) + "D8",
        ":10083000" + Ff(16) + "C8", ":00000001FF"},
       1},
      {"no data in range", {{0x0000, Fill(4, 0x55), 1}}, Range(0x0800, 0x47FF), {":00000001FF"}, 2},
      {"records beyond the end address are not written",
       {{0x0840, Fill(2, 0x66), 1}},
       Range(0x0800, 0x0847),
       {":100840006666" + Ff(14) + "EA", ":00000001FF"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IntelHexImage image;
    image.runs = c.runs;
    std::vector<Finding> errors, warnings;
    EXPECT_EQ(RecordBody(image, c.header, errors, warnings), c.body);
    EXPECT_TRUE(errors.empty());
    // One warning covers the left-out bytes of both runs in the fourth case; with no data in range
    // there are two.
    EXPECT_EQ(warnings.size(), c.warnings);
  }
}

TEST(RecordBodyTest, RefusesConflictingDataAndAddressesBeyondTheReaders) {
  IntelHexImage image;
  image.runs = {{0x0800, Fill(4, 1), 3}, {0x0802, Fill(4, 1), 4}, {0x0803, Fill(1, 9), 7}};
  std::vector<Finding> errors, warnings;
  RecordBody(image, Range(0x0800, 0x47FF), errors, warnings);
  ASSERT_EQ(errors.size(), 1u);  // the same value twice is no conflict
  EXPECT_EQ(errors[0].line, 7u);
  EXPECT_NE(errors[0].message.find("line 4"), std::string::npos);

  // 0x1000000 is the first address that needs 25 bits. The end address lies above it, so the range
  // does not leave the data out before the limit is met.
  image.runs = {{0x1000000, Fill(4, 1), 1}};
  errors.clear();
  EXPECT_TRUE(RecordBody(image, Range(0x0800, 0x2000000), errors, warnings).empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("24 bits"), std::string::npos);
}

TEST(PackageBodyTest, NvmBodyCountsNonBlankCommands) {
  std::vector<Finding> errors;
  EXPECT_EQ(NvmBody("W12\r\n\n   \nW13\n", errors),
            (std::vector<std::string>{"N=2", "W12", "W13"}));
  EXPECT_TRUE(errors.empty());
  // Having no commands is no error: the count line stands alone.
  EXPECT_EQ(NvmBody("", errors), (std::vector<std::string>{"N=0"}));
  NvmBody("W1\n" + std::string(98, 'x') + "\n", errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, 2u);
}

TEST(PackageBodyTest, PlainHeaderNeedsTenLines) {
  std::vector<std::string> lines;
  PackageHeader header;
  std::vector<Finding> errors;
  std::string plain = test::PlainHeader({});
  EXPECT_TRUE(LoadPlainHeader(plain + "\n\n", lines, header, errors));
  EXPECT_EQ(lines.size(), 10u);
  EXPECT_EQ(header.m_nEndAddress, 0x7FFFu);
  EXPECT_EQ(header.m_nProtocol, 1310);

  EXPECT_FALSE(LoadPlainHeader(plain.substr(0, plain.find("BootLoader")), lines, header, errors));
  EXPECT_FALSE(LoadPlainHeader(plain + "extra\n", lines, header, errors));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].line, 10u);
  EXPECT_EQ(errors[1].line, 11u);
}

TEST(PackageBodyTest, ScramblePlainRefusesBytesThatBreakTheLineRules) {
  std::string stored;
  std::vector<Finding> errors;
  EXPECT_TRUE(ScramblePlain("abc\r\ndef\n", stored, errors));
  EXPECT_EQ(stored.size(), 12u);
  // 0xBB plus the first key byte "O" (0x4F) is a line feed.
  EXPECT_FALSE(ScramblePlain("abc\n\xBBx\n", stored, errors));
  // The explicit length keeps the zero byte, which would otherwise end the string after "a".
  EXPECT_FALSE(ScramblePlain(std::string("a\0b\n", 4), stored, errors));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].line, 2u);
  EXPECT_NE(errors[0].message.find("0xBB at column 1"), std::string::npos);
  EXPECT_EQ(errors[1].line, 1u);
}

TEST(PackageBodyTest, FormatRecordWritesUpperCaseWithChecksum) {
  const std::uint8_t data[] = {0x01, 0x02, 0x0A, 0xFF};
  // 04+00+10+00+01+02+0A+FF = 120, and the checksum E0 brings the low byte to 00.
  EXPECT_EQ(FormatRecord(0, 0x0010, data),
            ":040010000102"
            "0AFF"
            "E0");
  EXPECT_EQ(FormatRecord(1, 0, {}), ":00000001FF");
}

}  // namespace
}  // namespace orvo::pack
