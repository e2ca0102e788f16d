#include "package/row_image.h"

#include <string>

#include "package/hex_record.h"
#include "package/record_line.h"

namespace orvo {

namespace {

constexpr std::uint8_t kErasedByte = 0xFF;

// Loads the data words of one record line at word address `word`. Groups of
// four digits start inside the data field; a last group that holds only one
// data byte (odd count) takes 0xFF, the erased value, as its low byte instead
// of reaching into the checksum.
bool LoadDataWords(RowImage& image, std::string_view text, const RecordHead& head,
                   std::uint32_t word) {
  std::size_t field_end = kRecordDataStart + 2u * head.count;
  for (std::size_t pos = kRecordDataStart; pos < field_end; pos += 2) {
    if (!HexByteAt(text, pos)) return false;
  }
  std::uint32_t row = word / kRowWords;
  std::uint32_t column = word % kRowWords;
  for (std::size_t pos = kRecordDataStart; pos < field_end; pos += 4) {
    if (column == kRowWords) {
      ++row;
      column = 0;
    }
    std::uint8_t high = *HexByteAt(text, pos);
    std::uint8_t low = pos + 2 < field_end ? *HexByteAt(text, pos + 2) : kErasedByte;
    if (row < kImageRows) {
      image.rows[row].m_anWords[column] = static_cast<std::uint16_t>(high * 256 + low);
      image.rows[row].m_bEmpty = 0;
    }
    ++column;
  }
  return true;
}

}  // namespace

RowImage& InitRowImage(RowImage& image) {
  for (std::uint32_t r = 0; r < kImageRows; ++r) {
    ImageRow& row = image.rows[r];
    row.m_anWords.fill(0xFFFF);
    row.m_abPacked.fill(kErasedByte);
    row.m_nFirstAddress = r * kRowWords;
    row.m_nRow = r;
    row.m_nReserved = 0;
    row.m_bEmpty = 1;
  }
  return image;
}

int LoadRowImage(RowImage& image, PackageFile& file) {
  std::uint32_t upper = 0;
  std::string text;
  while (ReadPackageLine(file, kHexLineBuffer, text)) {
    auto head = ScanRecordHead(text);
    if (!head) return kRowImageBadType;
    if (head->type == kHexData) {
      std::uint32_t word = (upper + head->offset) / 2;
      // Every word the line writes, not only its first, must stay clear of
      // the bootloader.
      const std::uint64_t last_byte =
          std::uint64_t{upper} + head->offset + (head->count != 0 ? head->count - 1u : 0u);
      const std::uint64_t last_word = last_byte / 2;
      if (word < kProtectedWordEnd && last_word >= kProtectedWordFirst) {
        return kRowImageProtectedAddress;
      }
      if (word / kRowWords >= kImageRows || head->count == 0) continue;
      if (!LoadDataWords(image, text, *head, word)) return kRowImageBadType;
    } else if (head->type == kHexExtendedLinear) {
      auto value = HexWordAt(text, kRecordDataStart);
      if (!value) return kRowImageBadType;
      upper = static_cast<std::uint32_t>(*value) * 65536u;
    } else if (head->type != kHexEnd) {
      return kRowImageBadType;
    }
  }
  return kRowImageLoaded;
}

bool PutRowWord(RowImage& image, std::uint32_t byte_address, std::string_view four_digits) {
  std::uint32_t row = byte_address / 128;
  if (row >= kImageRows || four_digits.size() != 4) return false;
  auto value = HexWordAt(four_digits, 0);
  if (!value) return false;
  image.rows[row].m_anWords[(byte_address / 2) % kRowWords] = *value;
  return true;
}

void PackRowImage(RowImage& image) {
  for (ImageRow& row : image.rows) {
    if (row.m_bEmpty != 0) continue;
    for (std::size_t i = 0; i < kRowPackedBytes / 3; ++i) {
      std::uint16_t first = row.m_anWords[2 * i];
      std::uint16_t second = row.m_anWords[2 * i + 1];
      row.m_abPacked[3 * i] = static_cast<std::uint8_t>(first >> 8);
      row.m_abPacked[3 * i + 1] = static_cast<std::uint8_t>(first & 0xFFu);
      row.m_abPacked[3 * i + 2] = static_cast<std::uint8_t>(second >> 8);
    }
  }
}

const std::array<std::uint8_t, kRowPackedBytes>* NextUsedRow(std::uint16_t& cursor,
                                                             const RowImage& image) {
  while (cursor < kImageRows) {
    if (image.rows[cursor].m_bEmpty == 0) return &image.rows[cursor].m_abPacked;
    ++cursor;
  }
  cursor = kImageRows;
  return nullptr;
}

}  // namespace orvo
