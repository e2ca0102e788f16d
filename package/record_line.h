#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orvo {

// The fixed start of a record line, ":LLAAAATT", as its three numbers.
struct RecordHead {
  std::uint8_t count = 0;
  std::uint16_t offset = 0;
  std::uint8_t type = 0;
};

inline constexpr std::size_t kRecordHeadLength = 9;
inline constexpr std::size_t kRecordDataStart = 9;
// Position of the low byte of an extended linear address value.
inline constexpr std::size_t kUpperAddressLowByte = 11;

// Value of one hexadecimal digit (either case), or -1.
int HexDigit(char c);

// The byte written as two hexadecimal digits at `pos`; none when the text is
// too short there or a digit is not hexadecimal.
std::optional<std::uint8_t> HexByteAt(std::string_view text, std::size_t pos);

// Four hexadecimal digits at `pos` as one number, most significant first.
std::optional<std::uint16_t> HexWordAt(std::string_view text, std::size_t pos);

// Decodes ":LLAAAATT" strictly: a colon, then exactly eight hexadecimal
// digits. Signs, blanks and "0x" are not taken, so a line that a loose scan
// would half-read counts as not a record.
std::optional<RecordHead> ScanRecordHead(std::string_view text);

// Decodes the data field of a record whose head is `head` into `out` and
// reads its checksum byte. False, with nothing written, when the line is too
// short for its declared count, holds a non-hexadecimal digit there, or the
// data would not fit in `out`.
bool DecodeRecordData(std::string_view text, const RecordHead& head, std::span<std::uint8_t> out,
                      std::uint8_t& checksum);

// The two's complement of the byte sum of count, both offset bytes, the type
// and the data.
std::uint8_t RecordChecksum(std::uint8_t count, std::uint16_t offset, std::uint8_t type,
                            std::span<const std::uint8_t> data);

}  // namespace orvo
