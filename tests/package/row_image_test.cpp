#include "package/row_image.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/format.h"
#include "tests/package/record_text.h"

namespace orvo {
namespace {

using test::Bytes;
using test::Record;

// Loading tests no checksum.
std::string WrongChecksum(std::string line) {
  return line.replace(line.size() - 2, 2, "00");
}

class RowImageTest : public ::testing::Test {
 protected:
  RowImageTest() : image_(std::make_unique<RowImage>()) { InitRowImage(*image_); }

  int Load(const std::vector<std::string>& lines) {
    auto file = test::BodyFile(lines);
    return LoadRowImage(*image_, *file);
  }
  std::vector<std::size_t> UsedRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < kImageRows; ++r) {
      if (image_->rows[r].m_bEmpty == 0) rows.push_back(r);
    }
    return rows;
  }
  std::uint16_t Word(std::size_t row, std::size_t column) const {
    return image_->rows[row].m_anWords[column];
  }

  std::unique_ptr<RowImage> image_;
};

TEST_F(RowImageTest, InitSetsEveryRowEmpty) {
  image_->rows[7].m_bEmpty = 0;
  image_->rows[7].m_anWords[3] = 0;
  image_->rows[7].m_abPacked[5] = 0;
  image_->rows[7].m_nReserved = 9;
  EXPECT_EQ(&InitRowImage(*image_), image_.get());
  for (std::uint32_t r = 0; r < kImageRows; ++r) {
    const ImageRow& row = image_->rows[r];
    ASSERT_EQ(row.m_nFirstAddress, r * 64);
    ASSERT_EQ(row.m_nRow, r);
    ASSERT_EQ(row.m_bEmpty, 1);
    ASSERT_EQ(row.m_nReserved, 0u);
    for (auto w : row.m_anWords) ASSERT_EQ(w, 0xFFFF);
    for (auto b : row.m_abPacked) ASSERT_EQ(b, 0xFF);
  }
}

TEST_F(RowImageTest, LoadResults) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int result;
  };
  const Case cases[] = {
      {"first word 0x100 is protected", {Record(0, 0x0200, Bytes(4))}, kRowImageProtectedAddress},
      {"last protected word 0x6FF", {Record(0, 0x0DFE, Bytes(2))}, kRowImageProtectedAddress},
      {"word 0x700 is free", {Record(0, 0x0E00, Bytes(2))}, kRowImageLoaded},
      {"a line starting below word 0x100 runs into it",
       {Record(0, 0x01FC, Bytes(8))},
       kRowImageProtectedAddress},
      {"upper addresses move data out of the protected words",
       {Record(4, 0, {0x00, 0x01}), Record(0, 0x0000, Bytes(2)), Record(4, 0, {0xFF, 0xFF}),
        Record(0, 0x0200, Bytes(2))},
       kRowImageLoaded},
      {"type 2", {Record(0, 0x1000, Bytes(2)), Record(2, 0, {0x10, 0x00})}, kRowImageBadType},
      {"type 5", {Record(5, 0, Bytes(4))}, kRowImageBadType},
      {"not a record", {"hello"}, kRowImageBadType},
      {"data digits missing", {":10100000AABB"}, kRowImageBadType},
      {"type 4 without its value", {":02000004"}, kRowImageBadType},
      {"empty file", {}, kRowImageLoaded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitRowImage(*image_);
    EXPECT_EQ(Load(c.lines), c.result);
  }
}

TEST_F(RowImageTest, LineAcrossARowEndLoadsIntoTwoRows) {
  // Byte 0xEFC is word 0x77E: the last two words of row 29.
  ASSERT_EQ(Load({Record(0, 0x0EFC, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})}),
            kRowImageLoaded);
  EXPECT_EQ(UsedRows(), (std::vector<std::size_t>{29, 30}));
  EXPECT_EQ(Word(29, 61), 0xFFFF);
  EXPECT_EQ(Word(29, 62), 0x1122);
  EXPECT_EQ(Word(29, 63), 0x3344);
  EXPECT_EQ(Word(30, 0), 0x5566);
  EXPECT_EQ(Word(30, 1), 0x7788);
  EXPECT_EQ(Word(30, 2), 0xFFFF);
}

TEST_F(RowImageTest, LoadingRules) {
  ASSERT_EQ(Load({
                Record(0, 0x1000, {0xAA, 0xBB, 0xCC}),           // odd count: word 0x800, 0x801
                ":00000001FF",                                   // does not stop the loader
                WrongChecksum(Record(0, 0x1080, {0x12, 0x34})),  // row 33
                Record(0, 0x2000, {}),                           // count 0: ignored
                Record(4, 0, {0x00, 0x01}),                      // 0x10000 bytes = word 0x8000
                Record(0, 0x0000, Bytes(4)),                     // row 512: ignored
                Record(4, 0, {0x00, 0x00}),                      //
                Record(0, 0xFFFE, {0x01, 0x02, 0x03, 0x04}),     // word 0x7FFF, then dropped
            }),
            kRowImageLoaded);
  EXPECT_EQ(UsedRows(), (std::vector<std::size_t>{32, 33, 511}));
  EXPECT_EQ(Word(32, 0), 0xAABB);
  EXPECT_EQ(Word(32, 1), 0xCCFF);
  EXPECT_EQ(Word(32, 2), 0xFFFF);
  EXPECT_EQ(Word(33, 0), 0x1234);
  EXPECT_EQ(Word(511, 63), 0x0102);
}

TEST_F(RowImageTest, PutRowWordAddressesBytes) {
  EXPECT_TRUE(PutRowWord(*image_, 6, "00ab"));
  EXPECT_EQ(Word(0, 3), 0x00AB);
  EXPECT_TRUE(PutRowWord(*image_, 130, "1234"));
  EXPECT_EQ(Word(1, 1), 0x1234);
  EXPECT_TRUE(PutRowWord(*image_, 131, "5678"));  // odd: the same word
  EXPECT_EQ(Word(1, 1), 0x5678);
  EXPECT_TRUE(UsedRows().empty());  // the empty flag is left alone
  EXPECT_FALSE(PutRowWord(*image_, 512 * 128, "1234"));
  EXPECT_FALSE(PutRowWord(*image_, 0, "12G4"));
  EXPECT_FALSE(PutRowWord(*image_, 0, "123"));
  EXPECT_EQ(Word(0, 0), 0xFFFF);
}

TEST_F(RowImageTest, PackKeepsThreeOfEveryFourDataBytesOfUsedRows) {
  std::vector<std::uint8_t> data = Bytes(16, 0x10);
  ASSERT_EQ(Load({Record(0, 0x1000, data)}), kRowImageLoaded);
  image_->rows[40].m_anWords[0] = 0x1234;  // not used: stays unpacked
  PackRowImage(*image_);
  const auto& packed = image_->rows[32].m_abPacked;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(packed[3 * i], data[4 * i]);
    EXPECT_EQ(packed[3 * i + 1], data[4 * i + 1]);
    EXPECT_EQ(packed[3 * i + 2], data[4 * i + 2]);
  }
  EXPECT_EQ(packed[12], 0xFF);
  EXPECT_EQ(image_->rows[40].m_abPacked[0], 0xFF);
}

TEST_F(RowImageTest, FirstRowFromTheTargetPacksBackAsRead) {
  // The first row read from the unit goes back through the words as
  // "%02x%02x%02x00%02x%02x%02x00" of r2 r1 r0 r5 r4 r3.
  const std::uint8_t r[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  std::string text = Format("%02x%02x%02x00%02x%02x%02x00", r[2], r[1], r[0], r[5], r[4], r[3]);
  for (std::uint32_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(PutRowWord(*image_, i * 2, std::string_view(text).substr(i * 4, 4)));
  }
  image_->rows[0].m_bEmpty = 0;
  PackRowImage(*image_);
  const std::uint8_t expected[6] = {r[2], r[1], r[0], r[5], r[4], r[3]};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(image_->rows[0].m_abPacked[i], expected[i]);
}

TEST_F(RowImageTest, NextUsedRowSkipsEmptyRows) {
  image_->rows[3].m_bEmpty = 0;
  image_->rows[10].m_bEmpty = 0;
  std::uint16_t cursor = 0;
  EXPECT_EQ(NextUsedRow(cursor, *image_), &image_->rows[3].m_abPacked);
  EXPECT_EQ(cursor, 3);
  EXPECT_EQ(NextUsedRow(cursor, *image_), &image_->rows[3].m_abPacked);  // stays on it
  cursor = 4;
  EXPECT_EQ(NextUsedRow(cursor, *image_), &image_->rows[10].m_abPacked);
  EXPECT_EQ(cursor, 10);
  cursor = 11;
  EXPECT_EQ(NextUsedRow(cursor, *image_), nullptr);
  EXPECT_EQ(cursor, 512);
  cursor = 600;
  EXPECT_EQ(NextUsedRow(cursor, *image_), nullptr);
  EXPECT_EQ(cursor, 512);
}

}  // namespace
}  // namespace orvo
