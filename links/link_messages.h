#pragma once

#include <string_view>

namespace orvo::msg {

// Boxes of the COM port link.
inline constexpr std::string_view kGetCommStateError = "GetCommState Error";
inline constexpr std::string_view kSetCommStateError = "SetCommState Error";
inline constexpr std::string_view kSetCommTimeoutsFailed = "StCommTimeouts function failed";

}  // namespace orvo::msg
