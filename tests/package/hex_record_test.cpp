/*
 * Checks the reader of hex record lines at two levels: one line per call, and blocks gathered from
 * up to four lines. The tests build record text, wrap it in an in-memory body file and read it
 * with a header that gives the allowed address range. The same HexRecord is passed from call to
 * call, because the upper address set by a type 4 line applies to the lines after it. Result 0
 * stands for a rejected line and 1 for the rest, including the end of the data, which shows as
 * type 1. Buffers are filled beforehand so that a stray write can be seen.
 */
#include "package/hex_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "tests/package/record_text.h"

namespace orvo {
namespace {

using test::Bytes;
using test::Record;

// Fill value for buffers. Expected data must not start with it, since a first byte that differs is
// taken as proof that data was stored.
constexpr std::uint8_t kSentinel = 0xA5;

PackageHeader Range(std::uint32_t offset, std::uint32_t end) {
  PackageHeader header;
  header.m_nOffset = offset;
  header.m_nEndAddress = end;
  return header;
}

// Overwrites the last two characters, so the line must end in its checksum, without a line feed.
std::string WithChecksum(std::string line, const char* checksum) {
  line.replace(line.size() - 2, 2, checksum);
  return line;
}

TEST(ReadHexRecordTest, OneLinePerCall) {
  struct Case {
    const char* name;
    std::string line;
    std::uint8_t upper_before;
    int result;
    std::uint8_t length, type, upper;
    std::uint16_t address;
    std::size_t data_bytes;  // bytes expected at the start of the buffer
  };
  const std::string data16 = Record(0, 0x0800, Bytes(16, 0x40));
  // Address 0x0ABC and data from 0xAA up are chosen for their letters; a record of plain decimal
  // digits would look the same in lower case.
  std::string lower = Record(0, 0x0ABC, Bytes(4, 0xAA));
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  // The range is 0x0800 to 0x7FFF. Address 0x8000 lies above it, and so does 0x0000 with upper
  // address 1, which makes 0x10000; both read as an end of data with length and address 0. For
  // data16 the sum is 16 + 8 + 1144 = 0x490, so the right checksum is 0x70 and "00" fails, yet the
  // data is still stored. Count 0x63 is 99 and gets decoded, so a short line fails, while 0xFF is
  // passed over with result 1. Once the head has been read, the address is kept even if the rest
  // fails.
  const Case cases[] = {
      {"data with right checksum", data16, 0, 1, 16, 0, 0, 0x0800, 16},
      {"data with wrong checksum", WithChecksum(data16, "00"), 0, 0, 16, 0, 0, 0x0800, 16},
      {"lower-case digits", lower, 0, 1, 4, 0, 0, 0x0ABC, 4},
      {"below the offset is still data", Record(0, 0x0000, Bytes(16)), 0, 1, 16, 0, 0, 0, 16},
      {"at the end address", Record(0, 0x7FFF, Bytes(1, 7)), 0, 1, 1, 0, 0, 0x7FFF, 1},
      {"above the end address", Record(0, 0x8000, Bytes(16)), 0, 1, 0, 1, 0, 0, 0},
      {"above the end by the upper address", Record(0, 0x0000, Bytes(16)), 1, 1, 0, 1, 1, 0, 0},
      {"43 bytes, the longest line", Record(0, 0x1000, Bytes(43)), 0, 1, 43, 0, 0, 0x1000, 43},
      {"empty data line", Record(0, 0x1000, {}), 0, 1, 0, 0, 0, 0x1000, 0},
      {"type 4 value 0001", Record(4, 0, {0x00, 0x01}), 0, 1, 2, 4, 1, 0, 0},
      {"type 4 value 0100 keeps the low byte", Record(4, 0, {0x01, 0x00}), 1, 1, 2, 4, 0, 0, 0},
      {"type 4 checksum not tested", WithChecksum(Record(4, 0, {0, 2}), "00"), 0, 1, 2, 4, 2, 0, 0},
      {"end record", ":00000001FF", 3, 1, 0, 1, 3, 0, 0},
      {"type 2 taken as is", Record(2, 0, {0x10, 0x00}), 3, 1, 2, 2, 3, 0, 0},
      {"count 100 or more is not decoded", ":FF080000" + std::string(80, '0'), 0, 1, 0xFF, 0, 0,
       0x0800, 0},
      // Lines that are not records: reported as a failed checksum, nothing stored.
      {"no colon", data16.substr(1), 0, 0, 0, 0, 0, 0, 0},
      {"shorter than the head", ":100800", 0, 0, 0, 0, 0, 0, 0},
      {"blank before the count", ": 1080000" + data16.substr(9), 0, 0, 0, 0, 0, 0, 0},
      {"non-hex digit in the head", ":1G0800" + data16.substr(7), 0, 0, 0, 0, 0, 0, 0},
      {"count larger than the digits", ":2B080000" + std::string(10, '1'), 0, 0, 0, 0, 0, 0x0800,
       0},
      {"count 99 on a short line", ":63080000AABB", 0, 0, 0, 0, 0, 0x0800, 0},
      {"checksum missing", data16.substr(0, data16.size() - 2), 0, 0, 0, 0, 0, 0x0800, 0},
      {"non-hex data digit", data16.substr(0, 20) + "Z" + data16.substr(21), 0, 0, 0, 0, 0, 0x0800,
       0},
      {"type 4 without its value", ":02000004", 5, 0, 0, 0, 5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = test::BodyFile({c.line});
    HexRecord record;
    // The upper address is input as well as output: lines other than type 4 must leave it as it
    // was.
    record.m_nUpperAddress = c.upper_before;
    std::array<std::uint8_t, 100> buffer;
    buffer.fill(kSentinel);
    EXPECT_EQ(ReadHexRecord(*file, Range(0x0800, 0x7FFF), record, buffer), c.result);
    EXPECT_EQ(record.m_nLength, c.length);
    EXPECT_EQ(record.m_nType, c.type);
    EXPECT_EQ(record.m_nUpperAddress, c.upper);
    EXPECT_EQ(record.m_nAddress, c.address);
    // The data of a decoded line and nothing after it.
    auto first = buffer.begin() + static_cast<std::ptrdiff_t>(c.data_bytes);
    EXPECT_TRUE(std::all_of(first, buffer.end(), [](auto b) { return b == kSentinel; }));
    // Type 4 and type 2 rows expect 0 data bytes, as their values must not reach the buffer.
    if (c.data_bytes > 0 && c.type == 0) {
      EXPECT_NE(buffer[0], kSentinel);
    }
  }
}

TEST(ReadHexRecordTest, DecodesDataAndChecksumAndWalksTheFile) {
  auto file = test::BodyFile({Record(4, 0, {0x00, 0x01}), Record(0, 0x0010, Bytes(16, 0x30)),
                              WithChecksum(Record(0, 0x0020, Bytes(16)), "5A")});
  HexRecord record;
  std::array<std::uint8_t, 100> buffer{};
  // The end has to lie above 0x10010, the full address of the second line once the type 4 line has
  // set the upper address to 1. With 0x7FFF that line would read as an end of data.
  const PackageHeader header = Range(0x0800, 0x1FFFF);
  EXPECT_EQ(ReadHexRecord(*file, header, record, buffer), 1);
  EXPECT_EQ(record.m_nUpperAddress, 1);
  EXPECT_EQ(ReadHexRecord(*file, header, record, buffer), 1);
  EXPECT_EQ(record.m_nType, 0);
  EXPECT_EQ(record.m_nAddress, 0x0010);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 16), Bytes(16, 0x30));
  // The two's complement of the sum of count, address and data; the bytes 0x30 to 0x3F add 16 *
  // 0x30 + 120. The sum is 920 = 0x398, which gives 0x68.
  EXPECT_EQ(record.m_nChecksum, (0u - (16 + 0x10 + 16 * 0x30 + 120)) & 0xFF);
  EXPECT_EQ(ReadHexRecord(*file, header, record, buffer), 0);
  // The checksum kept is the one in the line, not the calculated one, which would be 0x58.
  EXPECT_EQ(record.m_nChecksum, 0x5A);
  // The end of the file reads as an end of data, call after call.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ReadHexRecord(*file, header, record, buffer), 1);
    EXPECT_EQ(record.m_nType, 1);
    EXPECT_EQ(record.m_nLength, 0);
    EXPECT_EQ(record.m_nAddress, 0);
  }
}

TEST(ReadHexRecordTest, ARecordTooLongForTheLineBufferIsRejectedInBothParts) {
  // 44 bytes need 99 characters plus the filler and the line feed: the
  // reader takes 99 characters and drops two data digits.
  auto file = test::BodyFile({Record(0, 0x0800, Bytes(44)), ":00000001FF"});
  HexRecord record;
  std::array<std::uint8_t, 100> buffer;
  buffer.fill(kSentinel);
  const PackageHeader header = Range(0x0800, 0x7FFF);
  // Both calls work on the one long line: the first takes its head, the second the remainder,
  // which has no colon. The third call below shows that the reader is back in step with the next
  // line.
  EXPECT_EQ(ReadHexRecord(*file, header, record, buffer), 0);
  EXPECT_EQ(ReadHexRecord(*file, header, record, buffer), 0);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](auto b) { return b == kSentinel; }));
  EXPECT_EQ(ReadHexRecord(*file, header, record, buffer), 1);
  EXPECT_EQ(record.m_nType, 1);
}

// What one ReadHexBlock() call left behind. The record is a copy, since the next call changes the
// original. The buffer is larger than the 172 bytes of four full lines, which leaves room to
// notice an overrun.
struct BlockResult {
  int result;
  std::size_t gathered;
  HexRecord record;
  std::array<std::uint8_t, 200> buffer;
};

// Makes `calls` calls on one file with one record, so the file position and the upper address
// carry over, while each call gets a freshly filled buffer.
std::vector<BlockResult> ReadBlocks(const std::vector<std::string>& lines,
                                    const PackageHeader& header, int calls) {
  auto file = test::BodyFile(lines);
  std::vector<BlockResult> results;
  HexRecord record;
  for (int i = 0; i < calls; ++i) {
    BlockResult r{};
    r.buffer.fill(kSentinel);
    r.result = ReadHexBlock(*file, header, record, r.buffer, r.gathered);
    r.record = record;
    results.push_back(r);
  }
  return results;
}

TEST(ReadHexBlockTest, GathersFourContiguousLines) {
  auto r = ReadBlocks({Record(0, 0x0800, Bytes(16, 0)), Record(0, 0x0810, Bytes(16, 16)),
                       Record(0, 0x0820, Bytes(16, 32)), Record(0, 0x0830, Bytes(16, 48)),
                       Record(0, 0x0840, Bytes(16, 64)), ":00000001FF"},
                      Range(0x0800, 0x7FFF), 2);
  EXPECT_EQ(r[0].result, 1);
  EXPECT_EQ(r[0].gathered, 64u);
  EXPECT_EQ(r[0].record.m_nType, 0);
  EXPECT_EQ(r[0].record.m_nAddress, 0x0800);
  EXPECT_EQ(std::vector<std::uint8_t>(r[0].buffer.begin(), r[0].buffer.begin() + 64), Bytes(64));
  EXPECT_EQ(r[0].buffer[64], kSentinel);
  // The next call starts at the fifth line and stops at the end record.
  EXPECT_EQ(r[1].result, 1);
  EXPECT_EQ(r[1].gathered, 16u);
  // The address belongs to the first data line of the block, but type and length come from the
  // last line read, here the end record.
  EXPECT_EQ(r[1].record.m_nAddress, 0x0840);
  EXPECT_EQ(r[1].record.m_nType, 1);
  EXPECT_EQ(r[1].record.m_nLength, 0);
}

TEST(ReadHexBlockTest, OutcomesOfOneCall) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    PackageHeader header;
    int result;
    std::size_t gathered;
    std::uint8_t type, length, upper;
    std::uint16_t address;
  };
  const PackageHeader range = Range(0x0800, 0x7FFF);
  const std::string a = Record(0, 0x0800, Bytes(16));
  const std::string b = Record(0, 0x0810, Bytes(16));
  // Data below the offset is refused here with type 4 and result 0, although ReadHexRecord() alone
  // accepts it. A failure in a later line keeps the count gathered so far. In the row above the
  // end, the first two lines fill 0x0800 to 0x081F; the third starts at 0x0820, so the end address
  // replaces the block's address. The end of the file sets the address to 0, while an end record
  // keeps 0x0800. A type 2 line uses up one of the four lines, which leaves 3 * 16 = 48 bytes.
  const Case cases[] = {
      {"type 4 as the second line", {a, Record(4, 0, {0, 1}), b}, range, 1, 16, 4, 2, 1, 0x0800},
      {"data below the offset fails", {Record(0, 0x0000, Bytes(16))}, range, 0, 0, 4, 16, 0, 0},
      {"below the offset after good data",
       {a, Record(0, 0x0000, Bytes(16))},
       range,
       0,
       16,
       4,
       16,
       0,
       0x0800},
      {"wrong checksum in the second line",
       {a, WithChecksum(b, "00")},
       range,
       0,
       16,
       0,
       16,
       0,
       0x0800},
      {"above the end in the third line",
       {a, b, Record(0, 0x0820, Bytes(16))},
       Range(0x0800, 0x081F),
       1,
       32,
       1,
       0,
       0,
       0x081F},
      {"end of file after two lines", {a, b}, range, 1, 32, 1, 0, 0, 0},
      {"end record as the third line", {a, b, ":00000001FF", a}, range, 1, 32, 1, 0, 0, 0x0800},
      {"other types are counted as lines",
       {a, Record(2, 0, {0, 0}), b, Record(0, 0x0820, Bytes(16)), Record(0, 0x0830, Bytes(16))},
       range,
       1,
       48,
       0,
       16,
       0,
       0x0800},
      {"four lines of 43 bytes",
       {Record(0, 0x0800, Bytes(43)), Record(0, 0x082B, Bytes(43)), Record(0, 0x0856, Bytes(43)),
        Record(0, 0x0881, Bytes(43))},
       range,
       1,
       172,
       0,
       43,
       0,
       0x0800},
      {"count 100 or more is skipped undecoded",
       {":FF080000" + std::string(80, '0'), b},
       range,
       1,
       16,
       1,
       0,
       0,
       0},
      {"not a record after good data", {a, "garbage"}, range, 0, 16, 0, 0, 0, 0x0800},
      {"count larger than the digits", {a, ":2B081000AA"}, range, 0, 16, 0, 0, 0, 0x0800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first call counts, so lines after the point where it stops have no effect on the
    // row.
    auto r = ReadBlocks(c.lines, c.header, 1)[0];
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.gathered, c.gathered);
    EXPECT_EQ(r.record.m_nType, c.type);
    EXPECT_EQ(r.record.m_nLength, c.length);
    EXPECT_EQ(r.record.m_nUpperAddress, c.upper);
    EXPECT_EQ(r.record.m_nAddress, c.address);
    // Four lines hold at most 172 bytes; nothing is ever stored after them.
    EXPECT_TRUE(std::all_of(r.buffer.begin() + 172, r.buffer.end(),
                            [](auto byte) { return byte == kSentinel; }));
  }
}

// The first call stops at the type 4 line and leaves the upper address at 1. The data line then
// lies at 0x12000, above 0x11234, and the address field has room for only the low 16 bits of that
// end, 0x1234.
TEST(ReadHexBlockTest, AboveTheEndReportsTheEndAddressLowBits) {
  auto r =
      ReadBlocks({Record(4, 0, {0, 1}), Record(0, 0x2000, Bytes(16))}, Range(0x0800, 0x11234), 2);
  EXPECT_EQ(r[0].record.m_nType, 4);
  EXPECT_EQ(r[1].result, 1);
  EXPECT_EQ(r[1].record.m_nType, 1);
  EXPECT_EQ(r[1].record.m_nLength, 0);
  EXPECT_EQ(r[1].record.m_nAddress, 0x1234);
}

}  // namespace
}  // namespace orvo
