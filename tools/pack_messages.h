/*
 * Keeps the wording of orvo-pack in one place, apart from the code that fills in the values.
 * Patterns are matched to their arguments by position and type: %zu takes a size_t, %u and %X an
 * unsigned, %s a C string. Some texts are whole output lines ending in a line feed, while the HEX
 * findings are bare messages that are set into kError or kWarning. A changed conversion therefore
 * needs a look at each call that uses the pattern.
 */
#pragma once

#include <string_view>

namespace orvo::pack {

// Texts of orvo-pack, printf patterns where they carry values.
namespace text {
// Written out as it stands and not through Format, so a percent sign would need no doubling. The
// option rules live in ParseOptions and have to be kept in step with this text by hand.
inline constexpr std::string_view kUsage =
    "Usage:\n"
    "  orvo-pack dump [--explain] FILE\n"
    "      Print the descrambled package, one line per package line, in the form\n"
    "      'build' takes. --explain describes the header on stderr.\n"
    "  orvo-pack build -o OUT PLAIN\n"
    "      Scramble a plain package (ten header lines and the body).\n"
    "  orvo-pack build -o OUT --header HEADER --hex FIRMWARE.hex\n"
    "      Build a firmware package from a plain ten-line header and an Intel HEX\n"
    "      file: 16-byte records, whole 64-byte blocks filled with FF, within the\n"
    "      header's Offset and End Address.\n"
    "  orvo-pack build -o OUT --header HEADER --nvm COMMANDS.txt\n"
    "      Build an NVM package: the header, \"N=<count>\", one line per command.\n"
    "  orvo-pack check FILE\n"
    "      List what the readers would refuse or misread, as FILE:LINE: message.\n"
    "      Exit status 0 for a clean package, 1 when problems were found.\n"
    "  orvo-pack paths\n"
    "      Print the update paths, one line each: protocol, name, link, bootloader,\n"
    "      package body, first state and the states of an update.\n"
    "Exit status 2 for usage errors.\n";

// ReadFailure chooses between this text and the next two at run time, so all three must take just
// the path.
inline constexpr std::string_view kCannotRead = "orvo-pack: cannot read %s\n";
inline constexpr std::string_view kNotRegular = "orvo-pack: %s is not a regular file\n";
// The size is spelled out here and does not follow the reader's limit by itself.
inline constexpr std::string_view kTooLarge = "orvo-pack: %s is larger than 16 MiB\n";
inline constexpr std::string_view kCannotWrite = "orvo-pack: cannot write %s\n";
inline constexpr std::string_view kUsageError = "orvo-pack: %s\nTry 'orvo-pack --help'.\n";
inline constexpr std::string_view kError = "%s:%zu: error: %s\n";
// Takes the same arguments as kError and kProblem, because PrintFindings and Check pick between
// such patterns at run time.
inline constexpr std::string_view kWarning = "%s:%zu: warning: %s\n";
inline constexpr std::string_view kWarningNoLine = "%s: warning: %s\n";
inline constexpr std::string_view kProblem = "%s:%zu: %s\n";
// Seven fields separated by tabs, numbers first and sixth, so that scripts can split a row.
inline constexpr std::string_view kPathLine = "%u\t%s\t%s\t%s\t%s\t%u\t%s\n";
inline constexpr std::string_view kClean = "%s: clean (%zu lines, protocol %u)\n";

// Intel HEX input.
inline constexpr std::string_view kNoColon = "record does not start with ':'";
// One text for two faults, since DecodeBytes answers both with the same false.
inline constexpr std::string_view kOddDigits =
    "record has an odd number of digits or a non-hex digit";
inline constexpr std::string_view kTooShort =
    "record is shorter than its count, address, type and checksum";
// The bytes found come first, the count byte second: eight bytes in all with a count of 4 reads as
// 3 against 4.
inline constexpr std::string_view kLengthMismatch =
    "record holds %zu data bytes but its count says %u";
// Two digits with a leading zero, as in the record itself; the value found comes before the value
// needed.
inline constexpr std::string_view kBadChecksum = "wrong checksum %02X (the record needs %02X)";
// The type is in hex, the two counts in decimal: first the wanted one, 2 for types 02 and 04 or 4
// for 03 and 05, then the one found.
inline constexpr std::string_view kAddressCount =
    "address record of type %02X must carry %u bytes, not %u";
inline constexpr std::string_view kUnknownType = "unknown record type %02X";
inline constexpr std::string_view kAfterEnd = "%zu lines after the end record are ignored";
inline constexpr std::string_view kNoEnd = "no end record";

// Building.
inline constexpr std::string_view kHeaderLines = "the header needs ten lines; it has %zu";
inline constexpr std::string_view kHeaderExtra = "the header has more than ten lines";
inline constexpr std::string_view kOutOfRange = "%zu data bytes outside 0x%X to 0x%X are left out";
inline constexpr std::string_view kNoData = "no data lies within 0x%X to 0x%X";
inline constexpr std::string_view kOverlap =
    "data at 0x%X differs from earlier data at the same address (line %zu)";
// The highest address that fits is 0xFFFFFF.
inline constexpr std::string_view kBeyond24Bits =
    "data at 0x%X is beyond the 24 bits the readers address";
// With 16-byte records on 16-byte boundaries, offset 0x1234 falls into the record at 0x1230.
inline constexpr std::string_view kBelowOffset =
    "offset 0x%X is not a multiple of 16; the record at 0x%X starts below it";
inline constexpr std::string_view kUnsafeByte =
    "byte 0x%02X at column %zu cannot be stored under this key";
inline constexpr std::string_view kNulByte = "line holds a zero byte";
// The limit is part of the wording and must be changed along with the reader's.
inline constexpr std::string_view kCommandTooLong =
    "command of %zu characters is longer than the reader's 97";
// The header's own protocol comes first, then the first one in use for NVM commands.
inline constexpr std::string_view kProtocolNotNvm = "header protocol is %u; NVM packages use %u";
}  // namespace text

}  // namespace orvo::pack
