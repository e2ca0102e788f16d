#pragma once

#include <string>
#include <string_view>

namespace orvo {

// A JSON string literal for `text` (quotes included). Control characters
// are escaped as JSON escapes them; a byte that is not UTF-8 becomes the
// text "\x9b", so the output stays valid JSON whatever the text holds.
std::string JsonString(std::string_view text);

}  // namespace orvo
