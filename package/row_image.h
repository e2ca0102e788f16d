#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "package/package_file.h"

namespace orvo {

inline constexpr std::size_t kImageRows = 512;
inline constexpr std::size_t kRowWords = 64;
inline constexpr std::size_t kRowPackedBytes = 96;
// Word addresses of the bootloader, which a package must not overwrite.
inline constexpr std::uint32_t kProtectedWordFirst = 0x100;
inline constexpr std::uint32_t kProtectedWordEnd = 0x700;

// One program-memory row of the COM-port bootloader: 64 words, sent as 32
// three-byte instructions.
struct ImageRow {
  std::uint32_t m_nFirstAddress = 0;
  std::uint32_t m_nRow = 0;
  std::uint8_t m_bEmpty = 1;
  std::uint32_t m_nReserved = 0;
  std::array<std::uint16_t, kRowWords> m_anWords{};
  std::array<std::uint8_t, kRowPackedBytes> m_abPacked{};
};

// The program-memory image: word addresses 0 to 32767.
struct RowImage {
  std::array<ImageRow, kImageRows> rows;
};

// Results of LoadRowImage.
inline constexpr int kRowImageLoaded = 0;
inline constexpr int kRowImageProtectedAddress = 1;
inline constexpr int kRowImageBadType = 2;

// Every row empty: all words and packed bytes ones, its address and number set.
RowImage& InitRowImage(RowImage& image);

// Reads every remaining record line of `file` into `image`. Returns
// kRowImageLoaded at the end of the file, kRowImageProtectedAddress when a
// data line writes any of the protected words, kRowImageBadType for a type other
// than 0, 1 and 4 or a line that is not a record.
int LoadRowImage(RowImage& image, PackageFile& file);

// Row a / 128, word (a / 2) mod 64 takes the four hexadecimal characters as
// one number. False, with nothing changed, for a row beyond the image or a
// text that is not four hexadecimal digits. The empty flag is left alone.
bool PutRowWord(RowImage& image, std::uint32_t byte_address, std::string_view four_digits);

// Fills the packed bytes of every used row from its words: instruction i is
// the high and low byte of word 2i and the high byte of word 2i + 1.
void PackRowImage(RowImage& image);

// Moves `cursor` to the first used row at or after it and returns that row's
// packed bytes; nullptr (cursor 512) when no used row is left.
const std::array<std::uint8_t, kRowPackedBytes>* NextUsedRow(std::uint16_t& cursor,
                                                             const RowImage& image);

}  // namespace orvo
