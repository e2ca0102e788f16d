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
inline constexpr std::string_view kUnknownProtocol =
    "unknown protocol number %u (known: 100, 150, 180, 485, 851, 1094, 1310, 8512, 8750)";
inline constexpr std::string_view kUnknownDevice =
    "device id %u is not in the device table of protocol 1310";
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
    "data at 0x%06X lies outside the range 0x%X to 0x%X";
inline constexpr std::string_view kProtected =
    "data at word 0x%X lies in the bootloader's protected words 0x100 to 0x6FF";
inline constexpr std::string_view kNoCount = "NVM package lacks its \"N=<count>\" line";
inline constexpr std::string_view kCountMismatch =
    "count line announces %d commands but %zu follow";
inline constexpr std::string_view kEmptyCommand = "empty command line";
}  // namespace check_text

}  // namespace orvo
