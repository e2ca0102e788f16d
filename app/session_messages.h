#pragma once

#include <string_view>

namespace orvo::msg {

// Log texts and box texts of the session ("Start", initialisation, "Cancel").
inline constexpr std::string_view kCannotOpenDataFileStart =
    "Cannot open data file!---cannot start!\r\n";
inline constexpr std::string_view kUpdateAbort = "Update Abort!\r\n";
// The pre-flight at "Start" refused the package.
inline constexpr std::string_view kPackageRefused =
    "Package error at line %d: %s. Nothing was sent to the unit. Update Aborted!\r\n";
inline constexpr std::string_view kPackageFileRefused =
    "Package error: %s. Nothing was sent to the unit. Update Aborted!\r\n";
// %s is the package's file name (zufa.eec unless one was named).
inline constexpr std::string_view kPackageNotRegular = "%s is not a regular file";
inline constexpr std::string_view kPackageTooLarge = "%s is larger than 16 MiB";
inline constexpr std::string_view kPackageUnreadable = "%s cannot be read";

inline constexpr std::string_view kSocketInitFailed = "Socket Init Failed";
inline constexpr std::string_view kSendSocketCreateFailed = "Send Socket Create() failed: %d";
inline constexpr std::string_view kLoadDllFailed = "Load dll failed!";

inline constexpr std::string_view kFirewallQuestion =
    " If this program is on the Firewall exception list ---press YES\r\n Otherwise (unknow or "
    "not) ---press NO\r\n";
inline constexpr std::string_view kFirewallWarning =
    "1. Make sure this program is on the Firewall exceptions list.\r\n 2. Or disable firewall "
    "when using this program.\r\n 3. Restart again. \r\n";
inline constexpr std::string_view kSocketCreateFailedStart =
    " Socket Create() failed, cannot start";
inline constexpr std::string_view kNoUnitConnected =
    "No Unit is connected, Please check and try again.";

inline constexpr std::string_view kTwoOrMoreConverters =
    " Please Make Sure:\n 1. Connecte UNIT that will be updated firmware. \n 2. Disconnect all "
    "other USB.\n 3. Clik OK than try again.";
inline constexpr std::string_view kConverterNotReady =
    " 1. Close this program.\n 2. Make sure only one is using this USB port.\n 3. Retry again.";
inline constexpr std::string_view kNoConverter =
    " 1. Unit is not connected or the Port is used by other program.\n 2. Close this program.\n "
    "3. Make sure only one is using this USB port.\n 4. Retry again.";

// Box captions.
inline constexpr std::string_view kCaptionWarning = "Warning";
inline constexpr std::string_view kCaptionError = "Error";
inline constexpr std::string_view kCaptionConfirming = "Confirming";
inline constexpr std::string_view kCaptionUserAction = "User Action";
inline constexpr std::string_view kCaptionComPortError = "Com Port Error";

}  // namespace orvo::msg
