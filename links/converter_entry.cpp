/*
 * Turns a text list of converters into entries, and hex text into 16-bit ids. Each item is cut at
 * its first equals sign and then at its last two colons, and both ids must pass ParseHex16 for the
 * entry to be kept.
 */
#include "links/converter_entry.h"

#include <charconv>

namespace orvo {

bool ParseHex16(std::string_view text, std::uint16_t& value) {
  if (text.empty() || text.size() > 4) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // Parsing stops at the first character that is no hex digit, so 12G fails because end falls
  // short.
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<ConverterEntry> ParseConverterList(std::string_view text) {
  std::vector<ConverterEntry> list;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);

    std::size_t equals = item.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    std::string_view rest = item.substr(equals + 1);
    // Searching from the right lets a serial hold colons: COM3=A:B:0403:6001 gives the serial A:B.
    std::size_t pid_colon = rest.rfind(':');
    if (pid_colon == std::string_view::npos || pid_colon == 0) continue;
    std::size_t vid_colon = rest.rfind(':', pid_colon - 1);
    if (vid_colon == std::string_view::npos) continue;

    ConverterEntry converter;
    converter.path = std::string(item.substr(0, equals));
    converter.serial = std::string(rest.substr(0, vid_colon));
    if (!ParseHex16(rest.substr(vid_colon + 1, pid_colon - vid_colon - 1), converter.vendor_id) ||
        !ParseHex16(rest.substr(pid_colon + 1), converter.product_id)) {
      continue;
    }
    list.push_back(std::move(converter));
  }
  return list;
}

}  // namespace orvo
