#pragma once

#include <string_view>

namespace orvo::msg {

// Texts of the bootloader's erase, program and verify steps.
inline constexpr std::string_view kFileReadError = "File Read Error!\r\n";
inline constexpr std::string_view kFileReadErrorJoined = "File Read Error \r\n";
inline constexpr std::string_view kEraseLabel = "Processing Address: %05X";
inline constexpr std::string_view kProgramLabel = "Processing Address: %01X%04X";

}  // namespace orvo::msg
