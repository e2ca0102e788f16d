#include "package/package_header.h"

#include <gtest/gtest.h>

#include "package/package_builder.h"
#include "tests/support/package_fixture.h"

namespace orvo {
namespace {

PackageHeader Read(const std::string& plain, HeaderReadResult* result = nullptr) {
  auto file = PackageFile::FromString(ScramblePackageText(plain));
  PackageHeader header;
  HeaderReadResult r = ReadPackageHeader(*file, header);
  if (result) *result = r;
  return header;
}

TEST(PackageHeaderTest, ReadsAllTenFields) {
  test::HeaderFields f;
  f.offset = "800";
  f.end_address = "7fff";
  f.device_id = "529";
  f.processor = "PIC18F46K22";
  f.end_code = "D0A";
  PackageHeader h = Read(test::PlainHeader(f));
  EXPECT_EQ(h.m_nOffset, 0x800u);
  EXPECT_EQ(h.m_nEndAddress, 0x7FFFu);
  EXPECT_EQ(h.m_nDeviceId, 529);
  EXPECT_EQ(h.m_szProcessor, "PIC18F46K22");
  EXPECT_EQ(h.m_szRebootCmd, ":0105FF");
  EXPECT_EQ(h.m_szConnectCmd, ":00C0");
  EXPECT_EQ(h.m_szErrorReply, "ERR");
  EXPECT_EQ(h.m_szEnableCmd, ":01PWD=1234");
  EXPECT_EQ(h.m_nCommandEndCode, 0xD0Au);
  EXPECT_EQ(h.m_nEndCodeLen, 2);
  EXPECT_EQ(h.m_nProtocol, 1310);
  EXPECT_EQ(h.m_nWriteBlock, 64u);
  EXPECT_EQ(h.m_nEraseBlock, 1024u);
}

TEST(PackageHeaderTest, DerivedValuesByProtocolDeviceAndEndCode) {
  struct Case {
    std::string protocol, device_id, end_code;
    std::uint32_t write_block, erase_block;
    std::uint8_t end_code_len;
    bool unsupported;
  };
  const Case cases[] = {
      {"1310", "674", "D", 64, 64, 1, false},     {"1310", "529", "D0A", 64, 1024, 2, false},
      {"1310", "251", "d0a", 64, 1024, 2, false}, {"1310", "48", "A", 8, 64, 1, false},
      {"1310", "161", "D", 64, 64, 1, false},     {"1310", "88", "D", 8, 64, 1, false},
      {"1310", "633", "D", 16, 64, 1, false},     {"1310", "600", "D", 0, 0, 1, true},
      {"851", "600", "D", 8, 64, 1, false},       {"851", "529", "D0A", 8, 64, 2, false},
      {"8512", "529", "D", 0, 0, 1, false},       {"100", "1", "0D0A", 0, 0, 2, false},
  };
  for (const auto& c : cases) {
    test::HeaderFields f;
    f.protocol = c.protocol;
    f.device_id = c.device_id;
    f.end_code = c.end_code;
    HeaderReadResult result;
    PackageHeader h = Read(test::PlainHeader(f), &result);
    SCOPED_TRACE(c.protocol + "/" + c.device_id + "/" + c.end_code);
    EXPECT_EQ(h.m_nWriteBlock, c.write_block);
    EXPECT_EQ(h.m_nEraseBlock, c.erase_block);
    EXPECT_EQ(h.m_nEndCodeLen, c.end_code_len);
    EXPECT_EQ(result.unsupported_device, c.unsupported);
    EXPECT_EQ(h.m_bBlockSizesSet, c.write_block != 0);
  }
}

TEST(PackageHeaderTest, MalformedLineLeavesTheFieldAsItWas) {
  std::string plain = test::PlainHeader({});
  plain.replace(plain.find("Offset: 0800"), 12, "Offset= 0900");
  auto file = PackageFile::FromString(ScramblePackageText(plain));
  PackageHeader h;
  h.m_nOffset = 0x1234;
  ReadPackageHeader(*file, h);
  EXPECT_EQ(h.m_nOffset, 0x1234u);
  EXPECT_EQ(h.m_nEndAddress, 0x7FFFu);
}

TEST(PackageHeaderTest, StringValuesKeepNineteenCharactersAndShortLinesGiveEmpty) {
  test::HeaderFields f;
  f.processor = "ABCDEFGHIJKLMNOPQRS";  // 19 characters: kept whole
  f.reboot = "ABCDEFGHIJKLMNOPQRSTUV";  // longer: its first 19 characters
  std::string plain = test::PlainHeader(f);
  plain.replace(plain.find("ErrorReplyText: ERR"), 19, "Err");  // shorter than its label
  PackageHeader h = Read(plain);
  EXPECT_EQ(h.m_szProcessor, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(h.m_szRebootCmd, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(h.m_szErrorReply, "");
}

TEST(PackageHeaderTest, ReadingTwiceGivesTheSameValuesAndStopsAtLineEleven) {
  std::string plain = test::PlainHeader({}) + ":00000001FF\n";
  for (int round = 0; round < 2; ++round) {
    auto file = PackageFile::FromString(ScramblePackageText(plain));
    PackageHeader h;
    ReadPackageHeader(*file, h);
    EXPECT_EQ(h.m_nProtocol, 1310);
    EXPECT_EQ(h.m_nOffset, 0x800u);
    std::string line;
    ASSERT_TRUE(ReadPackageLine(*file, 100, line));
    EXPECT_EQ(line, ":00000001FF");
  }
}

TEST(PackageHeaderTest, ScannersFollowScanSemantics) {
  std::uint32_t hex = 0;
  EXPECT_TRUE(ScanHexAfter("Offset:   0x1aF", "Offset:", hex));
  EXPECT_EQ(hex, 0x1AFu);
  EXPECT_TRUE(ScanHexAfter("Offset:800zz", "Offset:", hex));
  EXPECT_EQ(hex, 0x800u);
  EXPECT_FALSE(ScanHexAfter("Offset: zz", "Offset:", hex));
  EXPECT_FALSE(ScanHexAfter("Offse", "Offset:", hex));
  std::int32_t dec = 0;
  EXPECT_TRUE(ScanDecAfter("DeviceID: -5", "DeviceID:", dec));
  EXPECT_EQ(dec, -5);
  EXPECT_FALSE(ScanDecAfter("DeviceID: x5", "DeviceID:", dec));
}

}  // namespace
}  // namespace orvo
