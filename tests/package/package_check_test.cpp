#include "package/package_check.h"

#include <gtest/gtest.h>

#include <map>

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
  for (const auto& p : result.problems) {
    text += std::to_string(p.line) + (p.refuses ? ": " : ": warning: ") + p.message + "\n";
  }
  return text;
}

// Image files as a test wants them to be seen.
FileLookup Files(std::map<std::string, FileFacts> files) {
  return [files = std::move(files)](std::string_view name) {
    auto it = files.find(std::string(name));
    return it == files.end() ? FileFacts{} : it->second;
  };
}

const FileLookup kNoFiles = Files({});

// One 64-byte write block of the 1310 default device as four 16-byte records.
std::vector<std::string> Block(std::uint16_t address, std::vector<std::string> tail = {}) {
  std::vector<std::string> lines;
  for (std::uint16_t i = 0; i < 4; ++i) {
    lines.push_back(Record(0, static_cast<std::uint16_t>(address + 16 * i), Bytes(16)));
  }
  lines.insert(lines.end(), tail.begin(), tail.end());
  return lines;
}

const std::string kEnd = ":00000001FF";

test::HeaderFields Fields(std::string protocol) {
  test::HeaderFields f;
  f.protocol = std::move(protocol);
  return f;
}

TEST(PackageCheckTest, PackagesEveryPathCanWriteAreAccepted) {
  test::HeaderFields nvm = Fields("485");
  test::HeaderFields an851 = Fields("851");
  test::HeaderFields row_image = Fields("1094");
  test::HeaderFields hid = Fields("8750");
  hid.offset = "1000";
  hid.end_address = "13FF";
  test::HeaderFields ethernet = Fields("180");
  ethernet.processor = "unit.bin";
  test::HeaderFields display = Fields("100");
  display.processor = "slcd.bin";
  const FileLookup images =
      Files({{"unit.bin", {true, true, 100}}, {"slcd.bin", {true, true, 4096}}});
  struct Case {
    const char* name;
    std::string stored;
  };
  const Case cases[] = {
      {"1310 whole write blocks", Package({}, Block(0x0800, Block(0x7FC0, {kEnd})))},
      {"nvm", Package(nvm, {"N=2", "W12", "W13"})},
      {"851 eight-byte records", Package(an851, {Record(0, 0x0800, Bytes(8)), kEnd})},
      {"1094 reset row and rows above the bootloader",
       Package(row_image, {Record(0, 0x0000, Bytes(8)), Record(0, 0x0E00, Bytes(16)), kEnd})},
      {"hid", Package(hid, {Record(0, 0x1000, Bytes(16)), kEnd})},
      {"ethernet image", Package(ethernet, {})},
      {"display image", Package(display, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageCheckResult result = CheckPackage(c.stored, images);
    EXPECT_TRUE(result.accepted()) << Describe(result);
    EXPECT_TRUE(result.clean()) << Describe(result);
  }
}

TEST(PackageCheckTest, WarningsLeaveThePackageAccepted) {
  // Text after the checksum, and bytes after a 0x1A past the end record,
  // are never read by any reader.
  const std::string stored = Package({}, {Block(0x0800)[0] + "X", Block(0x0800)[1],
                                          Block(0x0800)[2], Block(0x0800)[3], kEnd}) +
                             "\x1a" + "tail";
  PackageCheckResult result = CheckPackage(stored, kNoFiles);
  EXPECT_TRUE(result.accepted()) << Describe(result);
  ASSERT_EQ(result.problems.size(), 2u) << Describe(result);
  EXPECT_FALSE(result.problems[0].refuses);
  EXPECT_FALSE(result.problems[1].refuses);

  // Configuration words above program memory: the row image passes them over.
  test::HeaderFields row_image = Fields("1094");
  result =
      CheckPackage(Package(row_image, {Record(0, 0x0E00, Bytes(16)), Record(4, 0, {0x01, 0xF0}),
                                       Record(0, 0x0000, Bytes(4)), kEnd}),
                   kNoFiles);
  EXPECT_TRUE(result.accepted()) << Describe(result);
  ASSERT_EQ(result.problems.size(), 1u) << Describe(result);
  EXPECT_EQ(result.problems[0].line, 13u);
  EXPECT_NE(result.problems[0].message.find("beyond the row image"), std::string::npos);
}

struct RefusalCase {
  const char* name;
  std::string stored;
  std::size_t line;
  std::string message_part;
};

void ExpectRefusals(const std::vector<RefusalCase>& cases, const FileLookup& files) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageCheckResult result = CheckPackage(c.stored, files);
    ASSERT_FALSE(result.accepted()) << Describe(result);
    bool found = false;
    for (const auto& p : result.problems) {
      found = found || (p.refuses && p.line == c.line &&
                        p.message.find(c.message_part) != std::string::npos);
    }
    EXPECT_TRUE(found) << Describe(result);
  }
}

TEST(PackageCheckTest, HeaderLinesAreParsedStrictly) {
  auto with = [](auto change) {
    test::HeaderFields f;
    change(f);
    return Package(f, Block(0x0800, {kEnd}));
  };
  const std::string body = [] {
    std::string text;
    for (const auto& line : Block(0x0800, {kEnd})) text += line + "\n";
    return text;
  }();
  const std::string header = test::PlainHeader({});
  auto plain = [&](std::string head) { return ScramblePackageText(head + body); };
  std::string nul_first = with([](auto&) {});
  nul_first[0] = '\0';
  std::string header_lines[10];
  {
    std::size_t start = 0;
    for (auto& line : header_lines) {
      std::size_t lf = header.find('\n', start);
      line = header.substr(start, lf + 1 - start);
      start = lf + 1;
    }
  }
  auto joined = [&](std::initializer_list<int> order) {
    std::string text;
    for (int i : order) text += header_lines[i];
    return text;
  };
  std::string long_offset = std::string("Offset: 800") + std::string(600, ' ') + "\n";
  ExpectRefusals(
      {
          {"typo in the offset label", plain("Ofset: 800\n" + joined({1, 2, 3, 4, 5, 6, 7, 8, 9})),
           1, "\"Offset: %X\""},
          {"a NUL in column 1", nul_first, 1, ""},
          {"a sign", with([](auto& f) { f.offset = "-800"; }), 1, "\"Offset: %X\""},
          {"0x before the digits", with([](auto& f) { f.offset = "0x800"; }), 1, "Offset"},
          {"text after the number", with([](auto& f) { f.offset = "800 junk"; }), 1, "Offset"},
          {"no digits", with([](auto& f) { f.offset = "zz"; }), 1, "Offset"},
          {"end address of nine digits", with([](auto& f) { f.end_address = "100000000"; }), 2,
           "does not fit"},
          {"end address -1", with([](auto& f) { f.end_address = "-1"; }), 2, "End Address"},
          {"device id beyond 16 bits", with([](auto& f) { f.device_id = "65538"; }), 3,
           "does not fit"},
          {"a missing line", plain(joined({0, 2, 3, 4, 5, 6, 7, 8, 9})), 2, "End Address"},
          {"a duplicated line", plain(joined({0, 0, 1, 2, 3, 4, 5, 6, 7, 8})), 2, "End Address"},
          {"missing protocol line", plain(joined({0, 1, 2, 3, 4, 5, 6, 7, 8})), 10,
           "BootLoader Protocol"},
          {"unknown protocol", with([](auto& f) { f.protocol = "1311"; }), 10,
           "unknown protocol number 1311"},
          {"device not in the table", with([](auto& f) { f.device_id = "600"; }), 3,
           "device id 600"},
          {"long string value", with([](auto& f) { f.enable = ":01PWD=12345678901234"; }), 8,
           "cut to its first 19"},
          {"line longer than the header buffer",
           plain(long_offset + joined({1, 2, 3, 4, 5, 6, 7, 8, 9})), 1, "does not fit"},
          {"header cut short", ScramblePackageText("Offset: 800\nEnd Address: 7FFF\n"), 3,
           "after 2 lines"},
          {"empty file", "", 1, "after 0 lines"},
          {"protocol line twice in an image package",
           ScramblePackageText(test::PlainHeader(Fields("100")) + "BootLoader Protocol: 100\n"), 11,
           "stands again after the header"},
      },
      kNoFiles);
}

TEST(PackageCheckTest, RangeAgainstTheDevice) {
  auto range = [](std::string protocol, std::string offset, std::string end,
                  std::vector<std::string> body) {
    test::HeaderFields f = Fields(std::move(protocol));
    f.offset = std::move(offset);
    f.end_address = std::move(end);
    return Package(f, body);
  };
  ExpectRefusals(
      {
          {"end address FFFFFFFF", range("1310", "800", "FFFFFFFF", Block(0x0800, {kEnd})), 2,
           "beyond the program memory of 0x10000 bytes"},
          {"1310 range into the bootloader at the top",
           range("1310", "800", "FFFF", Block(0x0800, {kEnd})), 1,
           "the range 0x800 to 0xFFFF reaches the bootloader's area 0xFC00 to 0xFFFF"},
          {"reversed range", range("1310", "800", "700", {kEnd}), 2, "below offset"},
          {"1310 range ending inside an erase block", range("1310", "800", "80F", {kEnd}), 2,
           "not made of whole erase blocks of 64 bytes"},
          {"851 range starting inside a row", range("851", "810", "87F", {kEnd}), 1,
           "not made of whole erase blocks of 64 bytes"},
          {"851 range into the boot block", range("851", "100", "8FF", {kEnd}), 1,
           "bootloader's area 0x0 to 0x7FF"},
          {"851 range starting inside the 2 KiB boot block",
           range("851", "400", "8FF", Block(0x0800, {kEnd})), 1,
           "the range 0x400 to 0x8FF reaches the bootloader's area 0x0 to 0x7FF"},
          {"8512 range starting inside the 2 KiB boot block",
           range("8512", "7C0", "7FFF", Block(0x0800, {kEnd})), 1,
           "the range 0x7C0 to 0x7FFF reaches the bootloader's area 0x0 to 0x7FF"},
          {"hid range into its bootloader", range("8750", "800", "13FF", {kEnd}), 1,
           "bootloader's area 0x0 to 0xFFF"},
          {"hid range beyond a 32 KiB part", range("8750", "1000", "FFFF", {kEnd}), 2,
           "beyond the program memory"},
          // The HID erase clears 1 KiB blocks from 0x1000 up to the one that
          // holds the end address.
          {"hid range ending one past an erase block",
           range("8750", "1000", "1400", {Record(0, 0x1000, Bytes(16)), kEnd}), 2,
           "the range 0x1000 to 0x1400 is not made of whole erase blocks of 1024 bytes"},
          {"hid range starting above the erase's start",
           range("8750", "1400", "17FF", {Record(0, 0x1400, Bytes(16)), kEnd}), 1,
           "the range starts at 0x1400, but the erase clears program memory from 0x1000 on"},
          {"data below the offset", range("1310", "800", "7FFF", Block(0x0700, {kEnd})), 11,
           "outside the range"},
          {"data above the end",
           range("1310", "800", "7FFF", {Record(4, 0, {0, 1}), Record(0, 0, Bytes(16)), kEnd}), 12,
           "data at 0x010000 to 0x01000F lies outside the range 0x800 to 0x7FFF"},
          {"a record running past the end",
           range("851", "800", "807", {Record(0, 0x0800, Bytes(16)), kEnd}), 11,
           "outside the range"},
          {"1094 record running into the protected words",
           range("1094", "800", "7FFF", {Record(0, 0x01FC, Bytes(8)), kEnd}), 11,
           "words 0xFE to 0x101 reaches the bootloader's protected words"},
          {"1094 record in the protected words",
           range("1094", "800", "7FFF", {Record(0, 0x0400, Bytes(4)), kEnd}), 11, "protected"},
          {"1094 record running past the image",
           range("1094", "800", "7FFF", {Record(0, 0xFFF8, Bytes(16)), kEnd}), 11,
           "beyond the program memory"},
      },
      kNoFiles);
}

TEST(PackageCheckTest, RecordsAsEveryReaderReadsThem) {
  std::string damaged = Record(0, 0x0810, Bytes(16));
  damaged[12] = damaged[12] == '0' ? '1' : '0';
  std::string row_damaged = Record(0, 0x0E00, Bytes(16));
  row_damaged[12] = row_damaged[12] == '0' ? '1' : '0';
  test::HeaderFields row_image = Fields("1094");
  test::HeaderFields an851 = Fields("851");
  test::HeaderFields pp = Fields("851");
  pp.reboot = "pp";
  auto blocks = [](std::vector<std::string> lines) { return lines; };
  std::vector<std::string> short_in_block = Block(0x0800, {kEnd});
  short_in_block[1] = Record(0, 0x0810, Bytes(8));
  std::vector<std::string> gap = Block(0x0800, {kEnd});
  gap[2] = Record(0, 0x0830, Bytes(16));
  ExpectRefusals(
      {
          {"damaged record", Package({}, blocks({Block(0x0800)[0], damaged, kEnd})), 12,
           "wrong checksum"},
          {"1094 damaged digit", Package(row_image, {row_damaged, kEnd}), 11, "wrong checksum"},
          {"not a record", Package({}, {"hello", kEnd}), 11, "not a record line"},
          {"short record", Package({}, {":10080000AA", kEnd}), 11, "fewer digits"},
          {"non-hex data", Package({}, {":01080000ZZ00", kEnd}), 11, "non-hexadecimal"},
          {"unknown type", Package({}, {Record(2, 0, {0x10, 0x00}), kEnd}), 11,
           "unknown record type 02"},
          {"type 4 count", Package({}, {Record(4, 0, {0x00}), kEnd}), 11, "carries 1 bytes"},
          {"type 4 beyond 24 bits", Package({}, {Record(4, 0, {0x01, 0x00}), kEnd}), 11,
           "beyond the 24 bits"},
          {"line too long", Package(an851, {Record(0, 0x0800, Bytes(44)), kEnd}), 11,
           "does not fit"},
          {"cut before the end record", Package({}, Block(0x0800)), 15, "before its end record"},
          {"header only", Package({}, {}), 11, "before its end record"},
          {"1094 header only", Package(row_image, {}), 11, "before its end record"},
          {"a record after the end record", Package({}, Block(0x0800, {kEnd, kEnd})), 16,
           "after the end record"},
          {"a record of a joined block that is not 16 bytes", Package({}, short_in_block), 12,
           "not 16 bytes long"},
          {"a gap in a joined block", Package({}, gap), 13, "not contiguous"},
          {"a joined block left open", Package({}, {Block(0x0800)[0], kEnd}), 11,
           "whole write blocks"},
          {"a block off its boundary", Package({}, Block(0x0810, {kEnd})), 11,
           "not at a write block's start"},
          {"851 record not a multiple of 8", Package(an851, {Record(0, 0x0800, Bytes(6)), kEnd}),
           11, "whole write blocks"},
          {"\"pp\" units write pairs", Package(pp, {Record(0, 0x0800, Bytes(3)), kEnd}), 11,
           "whole write blocks"},
      },
      kNoFiles);
  // The "pp" unit writes two bytes at a time: six bytes are whole.
  EXPECT_TRUE(CheckPackage(Package(pp, {Record(0, 0x0800, Bytes(6)), kEnd}), kNoFiles).accepted());
}

TEST(PackageCheckTest, NvmCountAndCommands) {
  test::HeaderFields nvm = Fields("485");
  ExpectRefusals(
      {
          {"count missing", Package(nvm, {"W12"}), 11, "N=<count>"},
          {"no count line", Package(nvm, {}), 11, "N=<count>"},
          {"count -1", Package(nvm, {"N=-1", "W12"}), 11, "no count of 0 or more"},
          {"count 2147483648", Package(nvm, {"N=2147483648", "W12"}), 11, "no count of 0 or more"},
          {"more announced than present", Package(nvm, {"N=3", "W12", "W13"}), 11,
           "announces 3 commands but 2 follow"},
          {"fewer announced than present", Package(nvm, {"N=1", "W12", "W13"}), 11,
           "announces 1 commands but 2 follow"},
          {"a 100,000-character command", Package(nvm, {"N=1", std::string(100000, 'W')}), 12,
           "does not fit"},
          {"empty command", Package(nvm, {"N=2", "W12", ""}), 13, "empty command line"},
      },
      kNoFiles);
}

TEST(PackageCheckTest, DisplayAndEthernetImages) {
  std::vector<RefusalCase> cases;
  for (const char* protocol : {"100", "150", "180"}) {
    test::HeaderFields f = Fields(protocol);
    f.processor = "image.bin";
    const std::string stored = Package(f, {});
    const std::pair<const char*, FileFacts> images[] = {
        {"missing", {}},
        {"not a regular file", {true, false, 0}},
        {"empty", {true, true, 0}},
        {"larger than", {true, true, kMaxUpdateFileBytes + 1}},
    };
    for (const auto& [part, facts] : images) {
      SCOPED_TRACE(std::string(protocol) + " " + part);
      PackageCheckResult result = CheckPackage(stored, Files({{"image.bin", facts}}));
      ASSERT_FALSE(result.accepted()) << Describe(result);
      EXPECT_EQ(result.first_refusal()->line, 4u);
      EXPECT_NE(result.first_refusal()->message.find(part), std::string::npos) << Describe(result);
    }
  }
  // The display reads a two-byte marker first; Ethernet sends any length.
  test::HeaderFields display = Fields("150");
  display.processor = "image.bin";
  test::HeaderFields ethernet = Fields("180");
  ethernet.processor = "image.bin";
  const FileLookup one_byte = Files({{"image.bin", {true, true, 1}}});
  EXPECT_FALSE(CheckPackage(Package(display, {}), one_byte).accepted());
  EXPECT_TRUE(CheckPackage(Package(ethernet, {}), one_byte).accepted());
  test::HeaderFields unnamed = Fields("180");
  unnamed.processor = "";
  EXPECT_FALSE(CheckPackage(Package(unnamed, {}), one_byte).accepted());
}

TEST(PackageCheckTest, LineRulesOfTheStoredFile) {
  std::string stored = Package({}, Block(0x0800, {kEnd}));
  // Without the last line end the reader keeps the line whole: a warning.
  std::string no_end = stored.substr(0, stored.size() - 2);
  PackageCheckResult result = CheckPackage(no_end, kNoFiles);
  EXPECT_TRUE(result.accepted()) << Describe(result);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0].line, 15u);
  EXPECT_NE(result.problems[0].message.find("no line end"), std::string::npos);

  // 0x1A ends a text-mode file early: here the header is cut.
  std::string cut = stored;
  cut.insert(cut.find("\r\n") + 2, "\x1a");
  result = CheckPackage(cut, kNoFiles);
  ASSERT_FALSE(result.accepted());
  EXPECT_EQ(result.problems[0].line, 2u);
  EXPECT_NE(result.problems[0].message.find("0x1A"), std::string::npos);
}

TEST(PackageCheckTest, ProblemsComeInLineOrder) {
  test::HeaderFields f;
  f.protocol = "1";
  PackageCheckResult result =
      CheckPackage(Package(f, {"junk", Record(7, 0, {}), Record(0, 0x0900, Bytes(2))}), kNoFiles);
  ASSERT_FALSE(result.problems.empty());
  EXPECT_EQ(result.problems[0].line, 10u);
  EXPECT_TRUE(std::is_sorted(result.problems.begin(), result.problems.end(),
                             [](const auto& a, const auto& b) { return a.line < b.line; }));
}

}  // namespace
}  // namespace orvo
