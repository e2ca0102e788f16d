#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace orvo {

// printf-style formatting of the system's message texts ("%d", "%05X", "%S").
// "%S" takes a narrow text here: the session keeps its texts in UTF-8.
template <typename... Args>
std::string Format(std::string_view format, Args... args) {
  std::string pattern(format);
  if constexpr (sizeof...(Args) == 0) {
    return pattern;
  } else {
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
      if (pattern[i] == '%' && pattern[i + 1] == '%') {
        ++i;
      } else if (pattern[i] == '%' && pattern[i + 1] == 'S') {
        pattern[i + 1] = 's';
      }
    }
    int size = std::snprintf(nullptr, 0, pattern.c_str(), args...);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern.c_str(), args...);
    out.resize(static_cast<std::size_t>(size));
    return out;
  }
}

}  // namespace orvo
