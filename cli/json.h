#pragma once

#include <string>
#include <string_view>

namespace orvo {

// A JSON string literal for `text` (quotes included).
std::string JsonString(std::string_view text);

}  // namespace orvo
