// The random damage test's own reading of a package and what it expects the
// unit to hold afterwards, on small packages worked out by hand.
#include <gtest/gtest.h>

#include "package/package_builder.h"
#include "sim/units/an1094_bootloader.h"
#include "tests/faults/expected_memory.h"
#include "tests/faults/plain_package.h"

namespace orvo::test {
namespace {

std::string Header(const std::string& offset, const std::string& end, const std::string& protocol) {
  return "Offset: " + offset + "\nEnd Address: " + end +
         "\nDeviceID: 674\nProcessor: image.bin\nRebootCmd:  x\nConnectCmd:  x\n"
         "ErrorReplyText: x\nEnableCmd:x\nCommandEndCode: D\nBootLoader Protocol: " +
         protocol + "\n";
}

TEST(PlainPackageTest, ReadsBackWhatWasScrambledAsATextReaderWould) {
  const std::string plain = "Offset: 0800\n:0400100001020304E2\n:00000001FF\n";
  const std::string stored = ScramblePackageText(plain);
  EXPECT_EQ(PlainLines(stored),
            (std::vector<std::string>{"Offset: 0800", ":0400100001020304E2", ":00000001FF"}));
  // 0x1A ends the file; a zero byte ends its line.
  std::string cut = stored;
  cut.insert(cut.find('\n') + 1, 1, '\x1A');
  EXPECT_EQ(PlainLines(cut), std::vector<std::string>{"Offset: 0800"});
  std::string zero = ScramblePackageText("Offset: 0800\n");
  zero[3] = static_cast<char>(zero[3] - 's');  // descrambles to 0 at column 3
  EXPECT_EQ(PlainLines(zero), std::vector<std::string>{"Off"});
}

TEST(PlainPackageTest, RecordsAreTakenApartAndWrittenWithTheirChecksum) {
  const auto record = ParseRecord(":0400100001020304E2");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->count, 4);
  EXPECT_EQ(record->offset, 0x10);
  EXPECT_EQ(record->type, 0);
  EXPECT_EQ(record->data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(record->checksum, 0xE2);
  EXPECT_EQ(RecordText(4, 0x10, 0, {1, 2, 3, 4}), ":0400100001020304E2");
  EXPECT_EQ(RecordText(0, 0, 1, {}), ":00000001FF");
  EXPECT_FALSE(ParseRecord(":04001000010203"));  // short
  EXPECT_FALSE(ParseRecord("0400100001020304E2"));
}

TEST(ExpectedMemoryTest, RecordsOverTheErasedRange) {
  UnitSnapshot before;
  before.before.assign(0x40, 0x11);
  const std::string stored = ScramblePackageText(
      Header("10", "1F", "1310") + RecordText(2, 0x12, 0x0A, {0xAA, 0xBB}) + "\n:00000001FF\n");
  // A record of type 0A is never written: the range is only erased.
  const ExpectedMemory bad_type = Expect(Body::kRecords, stored, "", before);
  EXPECT_EQ(bad_type.memory[0x12], 0xFF);

  const std::string good =
      ScramblePackageText(Header("10", "1F", "1310") + ":020000040000FA\n" +
                          RecordText(2, 0x12, 0, {0xAA, 0xBB}) + "\n:00000001FF\n");
  const ExpectedMemory e = Expect(Body::kRecords, good, "", before);
  std::vector<std::uint8_t> memory(0x40, 0x11);
  std::fill(memory.begin() + 0x10, memory.begin() + 0x20, 0xFF);
  memory[0x12] = 0xAA;
  memory[0x13] = 0xBB;
  EXPECT_EQ(e.memory, memory);
  for (std::size_t a = 0; a < memory.size(); ++a) {
    EXPECT_EQ(e.in_range[a], a >= 0x10 && a < 0x20) << a;
  }

  UnitSnapshot now = before;
  now.after = memory;
  EXPECT_TRUE(HoldsPackage(e, now));
  EXPECT_EQ(FirstChangedOutside(e, now), -1);
  now.after[0x20] = 0;
  EXPECT_FALSE(HoldsPackage(e, now));
  EXPECT_EQ(FirstChangedOutside(e, now), 0x20);
}

TEST(ExpectedMemoryTest, RowImageWordsPackedWithAnOddByteLeftErased) {
  UnitSnapshot before;
  before.before.assign(sim::kAn1094MemorySize, 0x22);
  // Three bytes at byte address 0x80 (word 0x40, row 1): words AABB and CCFF.
  const std::string stored = ScramblePackageText(
      Header("0", "0", "1094") + RecordText(3, 0x80, 0, {0xAA, 0xBB, 0xCC}) + "\n:00000001FF\n");
  const ExpectedMemory e = Expect(Body::kRowImage, stored, "", before);
  const std::size_t row = sim::kAn1094RowSize;
  // Packed: high and low byte of the even word, high byte of the odd one.
  EXPECT_EQ(e.memory[row], 0xAA);
  EXPECT_EQ(e.memory[row + 1], 0xBB);
  EXPECT_EQ(e.memory[row + 2], 0xCC);
  EXPECT_EQ(e.memory[row + 3], 0xFF);
  EXPECT_TRUE(e.in_range[row]);
  EXPECT_TRUE(e.in_range[2 * row - 1]);
  EXPECT_FALSE(e.in_range[row - 1]);
  EXPECT_FALSE(e.in_range[2 * row]);
  EXPECT_EQ(e.memory[0], 0x22);  // row 0 not written
}

TEST(ExpectedMemoryTest, ImagesAndCommands) {
  UnitSnapshot before;
  before.before.assign(0x3000, 0x33);
  before.sector = 0x1000;
  const std::string header = ScramblePackageText(Header("0", "0", "100"));
  const ExpectedMemory display = Expect(Body::kDisplayImage, header, "\x01\x02\x03", before);
  EXPECT_EQ(display.memory[2], 0x03);
  EXPECT_EQ(display.memory[3], 0xFF);
  EXPECT_EQ(display.memory[0xFFF], 0xFF);
  EXPECT_EQ(display.memory[0x1000], 0x33);
  EXPECT_TRUE(display.in_range[0xFFF]);
  EXPECT_FALSE(display.in_range[0x1000]);

  const ExpectedMemory ethernet = Expect(Body::kEthernetImage, header, "\x05\x06", before);
  EXPECT_EQ(ethernet.memory, (std::vector<std::uint8_t>{5, 6}));

  const std::string nvm = ScramblePackageText(Header("0", "0", "485") + "N=2\nW12\nW34\n");
  const ExpectedMemory commands = Expect(Body::kNvmCommands, nvm, "", before);
  EXPECT_EQ(commands.nvm_lines, (std::vector<std::string>{"W12", "W34"}));
  EXPECT_EQ(commands.memory, before.before);
  // A package cut after its count line sends no command.
  const std::string cut = ScramblePackageText(Header("0", "0", "485") + "N=0\n");
  EXPECT_TRUE(Expect(Body::kNvmCommands, cut, "", before).nvm_lines.empty());
}

TEST(ExpectedMemoryTest, MalformedBodiesAreNamed) {
  const std::string header = Header("0", "FF", "1310");
  const std::string record = RecordText(2, 0x10, 0, {1, 2});  // ":020010000102EB"
  const struct {
    const char* name;
    Body body;
    std::string plain;
    const char* why;  // empty: well formed
  } cases[] = {
      {"whole", Body::kRecords, header + record + "\n:00000001FF\n", ""},
      {"lower-case digits", Body::kRecords, header + ":020010000102eb\n:00000001ff\n", ""},
      {"wrong checksum", Body::kRowImage, header + ":020010000102EC\n:00000001FF\n",
       "line 11: wrong checksum"},
      {"cut record", Body::kRecords, header + ":02001000010\n:00000001FF\n",
       "line 11: not a whole record"},
      {"type 2", Body::kRecords, header + RecordText(2, 0, 2, {0, 1}) + "\n:00000001FF\n",
       "line 11: record type 2"},
      {"no end record", Body::kRecords, header + record + "\n", "no end record"},
      {"after the end", Body::kRecords, header + ":00000001FF\n" + record + "\n",
       "line 12: a line after the end record"},
      {"nvm count", Body::kNvmCommands, header + "N=2\nW12\n",
       "the NVM count does not match its 1 commands"},
      {"nvm whole", Body::kNvmCommands, header + "N=1\nW12\n", ""},
      {"image packages have no body", Body::kEthernetImage, header, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Malformed(c.body, ScramblePackageText(c.plain)), c.why);
  }
}

}  // namespace
}  // namespace orvo::test
