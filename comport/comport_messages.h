#pragma once

#include <string_view>

namespace orvo::msg {

// Failures of the system's port query (WMI on Windows), one per step.
inline constexpr std::string_view kComInitFailed = "Failed to initialize COM library.\r\n";
inline constexpr std::string_view kComSecurityFailed = "Failed to initialize security.\r\n";
inline constexpr std::string_view kWbemLocatorFailed = "Failed to create IWbemLocator object.\r\n";
inline constexpr std::string_view kCimv2ConnectFailed = "Could not connect to root\\cimv2.\r\n";
inline constexpr std::string_view kProxyBlanketFailed = "Could not set proxy blanket.\r\n";
inline constexpr std::string_view kSerialPortQueryFailed = "Query for SerialPort failed.\r\n";
// Our own: the port list of the other systems could not be read.
inline constexpr std::string_view kPortListFailed = "Failed to list the serial ports.\r\n";

// The selection dialog's warning ("Connect" without a selection).
inline constexpr std::string_view kSelectPortFirst =
    "Please selected comport from the list first then click Connect button\r\n";

// State 24: what ConnectUnitApp's codes mean.
inline constexpr std::string_view kCannotOpenComPort =
    "Cannot open or configurate selected COM port.\r\n";
inline constexpr std::string_view kNoResponseFromApp = "No responds from unit app.\r\n";
inline constexpr std::string_view kCannotSendToApp = "Cannot send out command to unit app.\r\n";
inline constexpr std::string_view kConnectedWithApp = "connected with unit app.\r\n";

// States 25 to 31: the AN1094 bootloader.
inline constexpr std::string_view kFoundId = "Found ID: 0x%04x\r\n";
inline constexpr std::string_view kFailToGetDeviceId =
    "Fail to Get Device ID.\r\nUpdate Aborted.\r\n";
inline constexpr std::string_view kFileCannotOpen = "File Read Error! ----cannot open.\r\n";
inline constexpr std::string_view kFileInvalidAddress = "File Read Error!---invalid address.\r\n";
inline constexpr std::string_view kFileInvalidType = "File Read Error!---invalid data type.\r\n";
inline constexpr std::string_view kUpdateAborted = "Update Aborted.\r\n";
inline constexpr std::string_view kReadingFileDone =
    "Reading File Done!\r\n Reading target......\r\n";
inline constexpr std::string_view kErrInComPort = "Err in ComPort\r\nUpdate Aborted.\r\n";
inline constexpr std::string_view kFailToReadPm = "Fail to read PM.\r\nUpdate Aborted.\r\n";
inline constexpr std::string_view kComProgramming = "Programming......\r\n";
inline constexpr std::string_view kProgrammingCodeComplete = "Programming Code Complete!\r\n";
inline constexpr std::string_view kComProgrammingError = "Programming Error!\r\n";
inline constexpr std::string_view kFailToSendWriteCommand = "Fail to Send Write-PM-Command.\r\n";
inline constexpr std::string_view kFailToSendWriteData = "Fail to Send Write-PM-data.\r\n";
inline constexpr std::string_view kFailToGetAck = "Fail to get ACK from unit\r\n";
inline constexpr std::string_view kComProcessingLabel = "Processing Address: %06X";
inline constexpr std::string_view kCmCommandError = "Send CM Command Error!\r\nUpdate Aborted.\r\n";
inline constexpr std::string_view kSerialPortNotOk = "Serial Port not OK.\r\n";
inline constexpr std::string_view kFailToSendReadCommand = "Fail to Send Raed-PM-data.\r\n";
inline constexpr std::string_view kFailToGetData = "Fail to get data from unit\r\n";
inline constexpr std::string_view kDataDifferent = "Verifying......data is different!\r\n";
inline constexpr std::string_view kComVerifyingLabel = "Verifying Address: %06X";
inline constexpr std::string_view kVerifyComplete = "Verify Complete!\r\n";
inline constexpr std::string_view kVerifyError = "Verify Error!\r\nUpdate Aborted.\r\n";
inline constexpr std::string_view kResetUnitDone = "Reset Unit...Done!\r\n";

}  // namespace orvo::msg
