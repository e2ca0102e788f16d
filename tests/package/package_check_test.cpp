#include "package/package_check.h"

#include <gtest/gtest.h>

#include "package/package_builder.h"
#include "tests/package/record_text.h"

namespace orvo {
namespace {

using test::Bytes;
using test::Record;

std::string Package(const test::HeaderFields& fields, const std::vector<std::string>& body) {
  std::string plain = test::PlainHeader(fields);
  for (const auto& line : body) plain += line + "\n";
  return ScramblePackageText(plain);
}

std::string Describe(const PackageCheckResult& result) {
  std::string text;
  for (const auto& p : result.problems) text += std::to_string(p.line) + ": " + p.message + "\n";
  return text;
}

TEST(PackageCheckTest, CleanPackagesHaveNoProblems) {
  test::HeaderFields nvm;
  nvm.protocol = "485";
  const std::string packages[] = {
      Package({}, {Record(0, 0x0800, Bytes(16)), Record(0, 0x7FF0, Bytes(16)), ":00000001FF"}),
      Package(nvm, {"N=2", "W12", "W13"}),
      Package({}, {}),
  };
  for (const auto& stored : packages) {
    PackageCheckResult result = CheckPackage(stored);
    EXPECT_TRUE(result.clean()) << Describe(result);
    EXPECT_EQ(result.header.m_nOffset, 0x800u);
  }
}

TEST(PackageCheckTest, NamesTheLineOfEachProblem) {
  struct Case {
    const char* name;
    test::HeaderFields fields;
    std::vector<std::string> body;
    std::size_t line;
    std::string message_part;
  };
  test::HeaderFields unknown_protocol;
  unknown_protocol.protocol = "1311";
  test::HeaderFields unknown_device;
  unknown_device.device_id = "600";
  test::HeaderFields long_value;
  long_value.enable = ":01PWD=12345678901234";
  test::HeaderFields bad_offset;
  bad_offset.offset = "zz";
  test::HeaderFields reversed;
  reversed.end_address = "700";
  test::HeaderFields nvm;
  nvm.protocol = "485";
  test::HeaderFields row_image;
  row_image.protocol = "1094";
  row_image.offset = "0";
  std::string damaged = Record(0, 0x0810, Bytes(16));
  damaged[12] = damaged[12] == '0' ? '1' : '0';
  const Case cases[] = {
      {"damaged record", {}, {Record(0, 0x0800, Bytes(16)), damaged}, 12, "wrong checksum"},
      {"not a record", {}, {"hello"}, 11, "not a record line"},
      {"short record", {}, {":10080000AA"}, 11, "fewer digits"},
      {"non-hex data", {}, {":01080000ZZ00"}, 11, "non-hexadecimal"},
      {"trailing text", {}, {Record(0, 0x0800, Bytes(1)) + "X"}, 11, "after the checksum"},
      {"unknown type", {}, {Record(2, 0, {0x10, 0x00})}, 11, "unknown record type 02"},
      {"type 4 count", {}, {Record(4, 0, {0x00})}, 11, "carries 1 bytes"},
      {"type 4 beyond 24 bits", {}, {Record(4, 0, {0x01, 0x00})}, 11, "beyond the 24 bits"},
      {"data below the offset", {}, {Record(0, 0x0700, Bytes(16))}, 11, "outside the range"},
      {"data above the end",
       {},
       {Record(4, 0, {0, 1}), Record(0, 0x0000, Bytes(16))},
       12,
       "data at 0x010000 lies outside the range 0x800 to 0x7FFF"},
      {"protected words", row_image, {Record(0, 0x0400, Bytes(4))}, 11, "protected words"},
      {"unknown protocol", unknown_protocol, {}, 10, "unknown protocol number 1311"},
      {"device not in the table", unknown_device, {}, 3, "device id 600"},
      {"long string value", long_value, {}, 8, "cut to its first 19"},
      {"header number line", bad_offset, {}, 1, "\"Offset: %X\""},
      {"range reversed", reversed, {}, 2, "below offset"},
      {"nvm count missing", nvm, {"W12"}, 11, "N=<count>"},
      {"nvm count too high", nvm, {"N=3", "W12", "W13"}, 11, "announces 3 commands but 2 follow"},
      {"nvm empty command", nvm, {"N=2", "W12", ""}, 13, "empty command line"},
      {"line too long", {}, {Record(0, 0x0800, Bytes(44))}, 11, "does not fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageCheckResult result = CheckPackage(Package(c.fields, c.body));
    ASSERT_FALSE(result.clean());
    bool found = false;
    for (const auto& p : result.problems) {
      found = found || (p.line == c.line && p.message.find(c.message_part) != std::string::npos);
    }
    EXPECT_TRUE(found) << Describe(result);
  }
}

TEST(PackageCheckTest, LineRulesOfTheStoredFile) {
  std::string stored = Package({}, {Record(0, 0x0800, Bytes(16))});
  // Without the last line end the reader would drop two checksum digits.
  std::string no_end = stored.substr(0, stored.size() - 2);
  PackageCheckResult result = CheckPackage(no_end);
  ASSERT_FALSE(result.clean());
  EXPECT_EQ(result.problems[0].line, 11u);
  EXPECT_NE(result.problems[0].message.find("no line end"), std::string::npos);

  // 0x1A ends a text-mode file early.
  std::string cut = stored;
  cut.insert(cut.find("\r\n") + 2, "\x1a");
  result = CheckPackage(cut);
  ASSERT_FALSE(result.clean());
  EXPECT_EQ(result.problems[0].line, 2u);
  EXPECT_NE(result.problems[0].message.find("0x1A"), std::string::npos);

  // A header cut short.
  std::string header_only = ScramblePackageText("Offset: 800\nEnd Address: 7FFF\n");
  result = CheckPackage(header_only);
  ASSERT_FALSE(result.clean());
  EXPECT_EQ(result.problems.back().line, 3u);
  EXPECT_NE(result.problems.back().message.find("after 2 lines"), std::string::npos);

  EXPECT_FALSE(CheckPackage("").clean());
}

TEST(PackageCheckTest, ProblemsComeInLineOrder) {
  test::HeaderFields f;
  f.protocol = "1";
  PackageCheckResult result =
      CheckPackage(Package(f, {"junk", Record(7, 0, {}), Record(0, 0x0900, Bytes(2))}));
  ASSERT_EQ(result.problems.size(), 3u) << Describe(result);
  EXPECT_EQ(result.problems[0].line, 10u);
  EXPECT_EQ(result.problems[1].line, 11u);
  EXPECT_EQ(result.problems[2].line, 12u);
}

}  // namespace
}  // namespace orvo
