#pragma once

#include <string_view>

namespace orvo {

// Texts of the package check, printf patterns where they carry values.
namespace check_text {
inline constexpr std::string_view kNoLineEnd =
    "last line has no line end; the reader takes its last character as the filler";
inline constexpr std::string_view kTextEnd =
    "byte 0x1A ends the file here; %zu further bytes are never read";
inline constexpr std::string_view kTooLong =
    "line of %zu characters does not fit the reader's %zu-byte buffer (at most %zu)";
inline constexpr std::string_view kZeroByte =
    "line descrambles to a zero byte at column %zu and is cut there";
inline constexpr std::string_view kHeaderShort = "header ends after %zu lines; ten are needed";
inline constexpr std::string_view kNumberPattern = "header line does not match \"%s %s\"";
inline constexpr std::string_view kLabelShort =
    "header line is shorter than its %zu-character label";
inline constexpr std::string_view kValueLong = "value of %zu characters is cut to its first 19";
inline constexpr std::string_view kUnknownProtocol = "unknown protocol number %u (known: %s)";
inline constexpr std::string_view kUnknownDevice =
    "device id %u is not in the device table of protocol %u";
inline constexpr std::string_view kRangeReversed = "end address 0x%X lies below offset 0x%X";
inline constexpr std::string_view kNotRecord =
    "not a record line (expected \":LLAAAATT\" and hexadecimal digits)";
inline constexpr std::string_view kShortRecord =
    "record holds fewer digits than its count of %u bytes and a checksum need";
inline constexpr std::string_view kBadDigit = "non-hexadecimal digit in the data or checksum";
inline constexpr std::string_view kTrailing = "%zu characters after the checksum";
inline constexpr std::string_view kChecksum = "wrong checksum %02X; the record sums to %02X";
inline constexpr std::string_view kUnknownType =
    "unknown record type %02X (only 00, 01 and 04 are read)";
inline constexpr std::string_view kUpperCount =
    "extended address record carries %u bytes instead of 2";
inline constexpr std::string_view kUpperTooHigh =
    "extended address %04X is beyond the 24 bits the readers address";
inline constexpr std::string_view kOutOfRange =
    "data at 0x%06X to 0x%06X lies outside the range 0x%X to 0x%X";
inline constexpr std::string_view kProtected =
    "data at words 0x%X to 0x%X reaches the bootloader's protected words 0x100 to 0x6FF";
inline constexpr std::string_view kBeyondMemory =
    "data at 0x%06X to 0x%06X lies beyond the program memory of 0x%X bytes";
inline constexpr std::string_view kBeyondRowImage =
    "data at 0x%06X to 0x%06X lies beyond the row image and is not written";
inline constexpr std::string_view kHeaderRepeated = "a header line stands again after the header";
inline constexpr std::string_view kRangeNotErasable =
    "the range 0x%X to 0x%X is not made of whole erase blocks of %u bytes";
inline constexpr std::string_view kRangeAboveErase =
    "the range starts at 0x%X, but the erase clears program memory from 0x%X on";
inline constexpr std::string_view kRangeBeyondMemory =
    "end address 0x%X lies beyond the program memory of 0x%X bytes";
inline constexpr std::string_view kRangeInBoot =
    "the range 0x%X to 0x%X reaches the bootloader's area 0x%X to 0x%X";
inline constexpr std::string_view kNumberTooLarge = "number does not fit its header field";
inline constexpr std::string_view kNoEndRecord = "the package ends before its end record";
inline constexpr std::string_view kAfterEnd = "record after the end record";
inline constexpr std::string_view kNoImageName = "the Processor field names no image file";
inline constexpr std::string_view kImageMissing = "image file \"%s\" is missing";
inline constexpr std::string_view kImageNotRegular = "image file \"%s\" is not a regular file";
inline constexpr std::string_view kImageEmpty = "image file \"%s\" is empty";
inline constexpr std::string_view kImageNoMarker =
    "image file \"%s\" of %llu bytes is shorter than its two-byte marker";
inline constexpr std::string_view kImageTooLarge =
    "image file \"%s\" of %llu bytes is larger than %llu bytes";
inline constexpr std::string_view kNoCount = "NVM package lacks its \"N=<count>\" line";
inline constexpr std::string_view kCountMismatch =
    "count line announces %d commands but %zu follow";
inline constexpr std::string_view kCountBad = "count line holds no count of 0 or more";
inline constexpr std::string_view kEmptyCommand = "empty command line";
// The write-block rules of the serial bootloaders.
inline constexpr std::string_view kNoBlockSizes = "the device table gives no write block";
inline constexpr std::string_view kRecordTooBig =
    "a record of %u bytes does not fit a package line";
inline constexpr std::string_view kGroupGap = "the records of a read-back group are not contiguous";
inline constexpr std::string_view kJoinedNot16 =
    "a record of a joined write block is not 16 bytes long";
inline constexpr std::string_view kBlockStart = "data at 0x%06X is not at a write block's start";
inline constexpr std::string_view kBlockGap = "the records of a write block are not contiguous";
inline constexpr std::string_view kBlockNotWhole = "the data does not fill whole write blocks";
}  // namespace check_text

}  // namespace orvo
