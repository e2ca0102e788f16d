#pragma once

#include <string_view>

namespace orvo::eth_msg {

// Socket boxes.
inline constexpr std::string_view kSocketCreateFailed = "Socket Create() failed: %d";
inline constexpr std::string_view kSocketConnectFailed = "Socket Connect() failed: %d";
inline constexpr std::string_view kServerSocketSendFailed = "Server Socket failed to send: %d";
inline constexpr std::string_view kSocketErrorOccurred = "Error occurred";

// Target dialog and sequence.
inline constexpr std::string_view kNotInList = "NotInList";
inline constexpr std::string_view kSelectTargetAction =
    "1. Please select Target Unit From target list \r\n2. Click Confirm Selected TAG button\r\n";
inline constexpr std::string_view kCannotCaptureScan =
    "Cannot Capture the target unit, check and retry again \r\n";
inline constexpr std::string_view kCannotCapture =
    "Cannot Capture the target unit, check and retry again. \r\n";
inline constexpr std::string_view kMoreThanOneUnit =
    "More than 1 units are under power on sequence. \r\nPlase make sure no other units doing "
    "power on when you try to do update. \r\nClose application and try again.";
inline constexpr std::string_view kErasing = "Erasing...... \r\n";
inline constexpr std::string_view kEraseFinished = "Erase Finished\r\n";
inline constexpr std::string_view kEraseError = "Erase error. \r\n";
inline constexpr std::string_view kProgrammingWait = "Programming, Please Wait...\r\n";
inline constexpr std::string_view kProgrammingComplete = "Programming Complete!\r\n";
inline constexpr std::string_view kProgrammingError = "Programming Error!\r\n";
inline constexpr std::string_view kUpdateComplete = "Update Complete!\r\n";
inline constexpr std::string_view kFileReadError = "File Read Error!\r\n";
inline constexpr std::string_view kSendingDataError = " Sending data Error during programming!\r\n";
inline constexpr std::string_view kErrorDuringProgramming = "Error during programming!\r\n";
inline constexpr std::string_view kRecordFrameLengthError = " --- record frame length error.\r\n";
inline constexpr std::string_view kRecordFrameError = " --- record frame error.\r\n";
inline constexpr std::string_view kRecordChecksumError = " --- record checksum error.\r\n";
inline constexpr std::string_view kMissingType4Record = " --- missing type4 record.\r\n";
inline constexpr std::string_view kTimeoutDuringProgramming =
    "Timeout error during programming!\r\n";
inline constexpr std::string_view kProcessingBytes = "Processing Bytes: %05X";

// Our own: the final reset wait has a limit.
inline constexpr std::string_view kResetNotConfirmed =
    "The unit did not confirm the reset---check that it runs the new firmware!\r\n";

// Unit information lines.
inline constexpr std::string_view kReplyHead = "%S #:";
inline constexpr std::string_view kReplyName = "%S \r\n";
inline constexpr std::string_view kReplyMac = "Mac Address: %S \r\n";
inline constexpr std::string_view kReplyIp = "IP Address:  ";
inline constexpr std::string_view kReplyRule = "-------------------------------\r\n";
inline constexpr std::string_view kUnitTarget = "Target address: ";
inline constexpr std::string_view kUnitId = "DRU ID:                %02X%02X\r\n";
inline constexpr std::string_view kUnitIp = "IP Adress:           %d.%d.%d.%d \r\n";
inline constexpr std::string_view kUnitStatus = "DRU Status:          %02X%02X\r\n";
inline constexpr std::string_view kUnitControlSeq = "Control Seq #:     %02X%02X\r\n";
inline constexpr std::string_view kUnitDataSeq = "Data Seq #:         %d\r\n";
inline constexpr std::string_view kUnitRule = "-------------------------------------------\r\n\r\n";
inline constexpr std::string_view kDottedIp = "%d.%d.%d.%d";
inline constexpr std::string_view kUnitIdEntry = "%x";

// Our own: the firewall check on a system without the Windows Firewall.
inline constexpr std::string_view kNoFirewallToCheck =
    "Firewall check: this system has no firewall to ask; the Ethernet ports are taken as "
    "open.\r\n";

}  // namespace orvo::eth_msg
