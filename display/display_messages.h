#pragma once

#include <string_view>

// Log texts of the display module update (states 13 to 20) and its steps.
namespace orvo::dmsg {

inline constexpr std::string_view kConnected = "Connected to SLCD!\r\n";
inline constexpr std::string_view kNoResponse = "no response from SLCD!\r\n";
inline constexpr std::string_view kModelPlus = "SLCD Model: SLCD5-PLUS\r\n";
inline constexpr std::string_view kModel5 = "SLCD Model: SLCD5\r\n";
inline constexpr std::string_view kModelX = "SLCD Model: SLCDx\r\n";
inline constexpr std::string_view kModelUnknown = "SLCD Model: UNKNOWN. Quit\r\n";
inline constexpr std::string_view kFormatMatch = "file data format match SLCD model\r\n";
inline constexpr std::string_view kCantOpenImage = "Error: Can't open image file-- %s \r\n";
inline constexpr std::string_view kCantSizeImage = "Error: Can't get size of image file-- %s \r\n";
inline constexpr std::string_view kFormatIncorrect =
    "Error: file data format incorrect for SLCD model-- %s \r\n";
inline constexpr std::string_view kFlashBigEnough = "The size of external flash is big enough \r\n";
inline constexpr std::string_view kErasing = "Erasing, Please Wait...\r\n";
inline constexpr std::string_view kFlashTooSmall =
    "Error: Flash too small; have %ld bytes, need %ld\r\n";
inline constexpr std::string_view kNoFlashSize = "Error: Can't get size of external flash\r\n";
inline constexpr std::string_view kErasingComplete = "Erasing Complete!\r\n";
inline constexpr std::string_view kErasingError = "Erasing Error!\r\n";
inline constexpr std::string_view kProgramming = "Programming, Please Wait...\r\n";
inline constexpr std::string_view kProgrammingComplete = "Programming Complete!\r\n";
inline constexpr std::string_view kValidating = "Validating......\r\n";
inline constexpr std::string_view kProgrammingError = "Programming Error!\r\n";
inline constexpr std::string_view kVerificationComplete = "Verification Complete!\r\n";
inline constexpr std::string_view kVerificationError = "Verification Error!\r\n";
inline constexpr std::string_view kNeedRestart = "Need Restart Device after Update.\r\n";
inline constexpr std::string_view kUpdateComplete = "Update Complete!\r\n";

// Appended inside the steps.
inline constexpr std::string_view kFileReadError = "File Read Error!\r\n";
inline constexpr std::string_view kReadFileError = "Read file error!\r\n";
inline constexpr std::string_view kReadCrcError = "Read CRC from SLCD Error!\r\n";
inline constexpr std::string_view kCrcMismatch = "Read CRC is not same as calculated CRC!\r\n";
inline constexpr std::string_view kMarkerOrLoadFailed =
    "CRC OK but write 2 valid code failed or cannot load SLCD5/+ RAM from Flash. \r\n";

// Our additions: the bounds on loops that would otherwise never end, and the
// replies that would divide by zero.
inline constexpr std::string_view kNoPromptInTime =
    "SLCD sent lines but no \">\" prompt within %u ms; giving up\r\n";
inline constexpr std::string_view kLoadTooLong =
    "SLCD did not finish loading within %u ms; giving up\r\n";
inline constexpr std::string_view kBadSectorSize =
    "Error: SLCD reported an external flash sector size of %ld bytes\r\n";
inline constexpr std::string_view kShortImageRead =
    "Error: image file ended after %lu of %ld bytes\r\n";

// Address label texts.
inline constexpr std::string_view kLabelEraseAddress = "Erasing Address: %08X";
inline constexpr std::string_view kLabelEraseSectors = "Erasing Sectors: %04X";
inline constexpr std::string_view kLabelProcessing = "Processing Address: %05X";

}  // namespace orvo::dmsg
