#pragma once

#include <string_view>

namespace orvo::msg {

// Log texts and box texts of the HID bootloader path.
inline constexpr std::string_view kHidDetected = "HID-USB device(bootloader) detected\r\n";
inline constexpr std::string_view kHidRemoved = " one HID-USB device removed.\r\n";

inline constexpr std::string_view kHidEnableSendError = "Sending command error, Cannot enable!\r\n";
inline constexpr std::string_view kHidEnableNoRespond = "No respond from unit,  Cannot enable!\r\n";
inline constexpr std::string_view kHidEnableErrorReturned = "Error Returned, Cannot enable!\r\n";
inline constexpr std::string_view kHidEnabled = "Enablement!\r\n";
inline constexpr std::string_view kHidRebootSendError =
    "Sending command error, Cannot Run Bootlader!\r\n";
inline constexpr std::string_view kHidRebooting = "Rebooting System!\r\n";

inline constexpr std::string_view kHidCannotCreateHandles = "Cannot create R/W handles.\r\n.";
inline constexpr std::string_view kHidWriteError = "communication(write) error.\r\n";
inline constexpr std::string_view kHidReadError = "communication(read) error.\r\n";
inline constexpr std::string_view kHidFamilyWrong = "Device family Code is not correct.\r\n";
inline constexpr std::string_view kHidRangeError =
    "Device family Code is OK but data range error.\r\n";
inline constexpr std::string_view kHidFileError =
    "Device family Code is OK but read file data fail.\r\n";
inline constexpr std::string_view kHidFamilyOk = "Device family Code is OK.\r\n";
inline constexpr std::string_view kHidDetecting = "Detecting bootloader......\r\n";
inline constexpr std::string_view kHidCyclePowerBox =
    "Please close this program, cycle the device power then start again. \r\n";
inline constexpr std::string_view kHidCyclePowerLog =
    "Please close this program, cycle the device power then start again!\r\n";

inline constexpr std::string_view kHidDeviceRemoved = "Device is removed.\r\n";
inline constexpr std::string_view kHidEraseSendError =
    "Error happend when sending erase command\r\n";
inline constexpr std::string_view kHidErasing = "Erasing device......\r\n";
inline constexpr std::string_view kHidEraseTimeout = "Erasing timeout.\r\n";
inline constexpr std::string_view kHidEraseFinished = "Erase Finished!\r\n";
inline constexpr std::string_view kHidProgramming = "Programming, Please Wait...\r\n";
inline constexpr std::string_view kHidProgrammingComplete = "Programming Complete!\r\n";
inline constexpr std::string_view kHidProgrammingError = "Programming Error!\r\n";
inline constexpr std::string_view kHidSendDataError = " Sending data Error during programming!\r\n";
inline constexpr std::string_view kHidVerifying = "Verifying, Please Wait...\r\n";
inline constexpr std::string_view kHidVerificationComplete = "Verification Complete!\r\n";
inline constexpr std::string_view kHidVerificationError = "Verification Error!\r\n";
inline constexpr std::string_view kHidReadDataError =
    " Reading data Error during Verification!\r\n";
inline constexpr std::string_view kHidRemovedNoReset =
    "Device is removed cannot send reset command, please reset unit manually.\r\n";
inline constexpr std::string_view kHidUpdateCompleteBox =
    "Update Complete!\r\n\n Please cycle the device power if you want to use its virtual COM "
    "port. \r\n";
inline constexpr std::string_view kHidUpdateComplete = "Update Complete!\r\n";
inline constexpr std::string_view kHidUpdateAbortBox =
    " Update abort, please check device and try again.\r\n";
inline constexpr std::string_view kHidProcessingAddress = "Processing Address: %05X";

}  // namespace orvo::msg
