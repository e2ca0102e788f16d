#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvo {

// What a piece of text is, for a terminal or a log file.
enum class TextPiece {
  kPrintable,  // printable text, UTF-8 letters included
  kControl,    // one control character: C0, DEL, or C1 (U+0080..U+009F)
  kStrayByte,  // one byte that is not part of valid UTF-8
};

// Splits `text` into runs of printable text and single control characters
// or stray bytes, in order. `code` is the character of a control (C1 ones
// decoded) and the byte of a stray byte.
void ScanText(std::string_view text,
              const std::function<void(std::string_view piece, TextPiece kind, std::uint32_t code)>&
                  on_piece);

// `text` as it may reach a terminal or a log file: every control character
// and stray byte written as "\x1b" (the bytes of a C1 character each so),
// except tab, CR and LF, which keep their places. Text that a package or a
// unit supplies can then neither retitle nor clear a terminal.
std::string EscapeControls(std::string_view text);

}  // namespace orvo
