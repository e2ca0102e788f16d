#pragma once

#include <string>
#include <string_view>

namespace orvo::win32 {

// UTF-8 to UTF-16 and back, for the wide Win32 calls.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace orvo::win32
