#pragma once

#include <string_view>

namespace orvo::msg {

// Log texts of the serial state machine (states 0 to 12).
inline constexpr std::string_view kCannotOpenDataFile = "Cannot open data file!\r\n";
inline constexpr std::string_view kReadDataFileHeader = "Read Data File Header!\r\n";
inline constexpr std::string_view kCannotResetBaudRateCom = "cannot reset baudRate!\r\n";
inline constexpr std::string_view kCannotResetBaudRate = "Cannot Reset baudRate!\r\n";
inline constexpr std::string_view kReadingTargetDeviceId = "Reading Target Device ID...\r\n";
inline constexpr std::string_view kBootVersion = "Boot Loader Firmware Version %d.%d\r\n";
inline constexpr std::string_view kNoVersionReply =
    "Boot Loader Firmware did not respond to Version request!\r\n";
inline constexpr std::string_view kNoProcessorIdReply =
    "Boot Loader Firmware did not respond to Processor ID Request!\r\n";
inline constexpr std::string_view kProcessorIncorrect = "Processor incorrect for Upgrade!\r\n";
inline constexpr std::string_view kProcessorFound = "Processor Found: %S Revision: %d\r\n";
inline constexpr std::string_view kErasing = "Erasing, Please Wait...\r\n";
inline constexpr std::string_view kErasingComplete = "Erasing Complete!\r\n";
inline constexpr std::string_view kErasingError = "Erasing Error!\r\n";
inline constexpr std::string_view kProgramming = "Programming, Please Wait...\r\n";
inline constexpr std::string_view kProgrammingComplete = "Programming Complete!\r\n";
inline constexpr std::string_view kProgrammingError = "Programming Error!\r\n";
inline constexpr std::string_view kVerifying = "Verifying, Please Wait...\r\n";
inline constexpr std::string_view kVerificationComplete = "Verification Complete!\r\n";
inline constexpr std::string_view kVerificationError = "Verification Error!\r\n";
inline constexpr std::string_view kNeedRestart = "Need Restart Device after Update.\r\n";
inline constexpr std::string_view kRestartedDevice = "Restarted Device!\r\n";
inline constexpr std::string_view kUpdateComplete = "Update Complete!\r\n";

// Our own: protocols whose bootloader requests this program does not know,
// and packages refused before anything is sent to the unit.
inline constexpr std::string_view kNoBootloaderRequests =
    "No bootloader requests are defined for protocol %d. Update Aborted!\r\n";
inline constexpr std::string_view kRangeInBootBlock =
    "The range 0x%X to 0x%X reaches the bootloader's area 0x%X to 0x%X. Nothing was erased. "
    "Update Aborted!\r\n";
inline constexpr std::string_view kConverterGone =
    "The converter was removed and did not return within 10 s. Update Aborted!\r\n";

// Unit-application commands (states 1 to 3).
inline constexpr std::string_view kConnectingToSystem = "Connecting to System!\r\n";
inline constexpr std::string_view kCannotConnect =
    "Cannot Connect to App. It may under bootloader!\r\n";
inline constexpr std::string_view kEnablement = "Enablement!\r\n";
inline constexpr std::string_view kCannotEnable = "Error Returned, Cannot enable!\r\n";
inline constexpr std::string_view kRebootingSystem = "Rebooting System!\r\n";

// NVM update (states 21 and 22).
inline constexpr std::string_view kUpdatingNvm = "Updating NVM, Please Wait...\r\n";
inline constexpr std::string_view kNvmOpenError = "Open file error. Abort!\r\n";
inline constexpr std::string_view kNvmReadError = "Read file error. Abort!\r\n";
inline constexpr std::string_view kNvmNoCount = "File not include number of command. Abort!\r\n";
inline constexpr std::string_view kNvmUpdateError = "Update NVM Error. Abort!\r\n";
inline constexpr std::string_view kNvmCompleted = "Update NVM Completed!\r\n";
// Our own: a line the unit stayed busy for is named, so it is not lost unseen.
inline constexpr std::string_view kNvmLineSkipped = "NVM command not applied, unit busy: %s\r\n";

}  // namespace orvo::msg
