#include "base/printable_text.h"

#include <cstddef>

namespace orvo {
namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at` (1 for ASCII), or 0 when
// the byte there starts none (overlong forms and surrogates included).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  const std::size_t left = text.size() - at;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
  }
  return length;
}

}  // namespace

void ScanText(std::string_view text,
              const std::function<void(std::string_view piece, TextPiece kind, std::uint32_t code)>&
                  on_piece) {
  std::size_t run = 0;  // start of the printable run not yet handed out
  std::size_t at = 0;
  const auto flush = [&] {
    if (at > run) on_piece(text.substr(run, at - run), TextPiece::kPrintable, 0);
  };
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(text, at);
    TextPiece kind = TextPiece::kPrintable;
    std::uint32_t code = c;
    if (length == 0) {
      kind = TextPiece::kStrayByte;
    } else if (c < 0x20 || c == 0x7F) {
      kind = TextPiece::kControl;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      kind = TextPiece::kControl;
      code = static_cast<unsigned char>(text[at + 1]);
    }
    if (kind == TextPiece::kPrintable) {
      at += length;
      continue;
    }
    flush();
    const std::size_t size = kind == TextPiece::kStrayByte ? 1 : length;
    on_piece(text.substr(at, size), kind, code);
    at += size;
    run = at;
  }
  flush();
}

std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  ScanText(text, [&out](std::string_view piece, TextPiece kind, std::uint32_t code) {
    const bool kept = code == '\t' || code == '\r' || code == '\n';
    if (kind == TextPiece::kPrintable || (kind == TextPiece::kControl && kept)) {
      out += piece;
      return;
    }
    for (char byte : piece) {
      const auto b = static_cast<unsigned char>(byte);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  });
  return out;
}

}  // namespace orvo
