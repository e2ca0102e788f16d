#include "cli/json.h"

#include <cstdio>

#include "base/printable_text.h"

namespace orvo {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  ScanText(text, [&out](std::string_view piece, TextPiece kind, std::uint32_t code) {
    char escaped[8];
    switch (kind) {
      case TextPiece::kPrintable:
        for (char c : piece) {
          if (c == '"' || c == '\\') out += '\\';
          out += c;
        }
        break;
      case TextPiece::kControl:
        if (code == '\n') {
          out += "\\n";
        } else if (code == '\r') {
          out += "\\r";
        } else if (code == '\t') {
          out += "\\t";
        } else {
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
          out += escaped;
        }
        break;
      case TextPiece::kStrayByte:
        // JSON text is UTF-8: a byte that is not is shown as the terminal
        // output shows it, "\x9b".
        std::snprintf(escaped, sizeof escaped, "\\\\x%02x", static_cast<unsigned>(code));
        out += escaped;
        break;
    }
  });
  out += '"';
  return out;
}

}  // namespace orvo
