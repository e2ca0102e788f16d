#pragma once

#include <string_view>

namespace orvo::runlog_msg {

// Lines of the run log that the session itself does not write.
inline constexpr std::string_view kProgram = "program: %s %s\n";
inline constexpr std::string_view kStarted = "started: %s\n";
inline constexpr std::string_view kStartPressed = "--- Start\n";
inline constexpr std::string_view kPackage = "package: %s sha256 %s\n";
inline constexpr std::string_view kPackageUnreadable = "package: %s (cannot be read)\n";
inline constexpr std::string_view kLink = "link: %s\n";
inline constexpr std::string_view kBox = "box [%s]: %s\n";
inline constexpr std::string_view kAnswerYes = "answer: Yes\n";
inline constexpr std::string_view kAnswerNo = "answer: No\n";
inline constexpr std::string_view kDialogOpened = "dialog opened: %s\n";
inline constexpr std::string_view kDialogEnded = "dialog ended: %s, %s\n";
inline constexpr std::string_view kComPortDialog = "COM port selection";
inline constexpr std::string_view kEthernetDialog = "Ethernet target";
inline constexpr std::string_view kOutcome = "outcome: %s\n";
inline constexpr std::string_view kDetail = "note: %s\n";
inline constexpr std::string_view kEnded = "ended: %s\n";

// How the session's link is named.
inline constexpr std::string_view kConverterLink = "converter serial %s, unit address %s";
inline constexpr std::string_view kComPortLink = "serial port %s, unit address %s";
inline constexpr std::string_view kHidLink = "HID bootloader %s";
inline constexpr std::string_view kEthernetLink = "Ethernet unit address %s";

}  // namespace orvo::runlog_msg
