#include "base/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo {
namespace {

TEST(EscapeControlsTest, EscapesControlsAndStrayBytesAndKeepsText) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"PIC18F4550", "PIC18F4550"},
      // A title change and a screen clear, as a package's Processor may hold them.
      {"PIC\x1b]0;owned\x07X", "PIC\\x1b]0;owned\\x07X"},
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"del\x7f", "del\\x7f"},
      // Line ends and tabs keep their places.
      {"Erasing...\r\nDone!\tok\n", "Erasing...\r\nDone!\tok\n"},
      // UTF-8 letters pass; the C1 CSI in UTF-8 and as a lone byte do not.
      {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"\xc2\xa0", "\xc2\xa0"},
      // Overlong forms, surrogates and cut sequences are stray bytes.
      {"\xc0\x9b", "\\xc0\\x9b"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControls(c.text), c.expected) << c.expected;
  }
}

TEST(ScanTextTest, HandsOutRunsAndSingleControlsInOrder) {
  std::string seen;
  ScanText(
      "ab\x1b"
      "c\xc2\x85\xff",
      [&seen](std::string_view piece, TextPiece kind, std::uint32_t code) {
        seen += kind == TextPiece::kPrintable ? "T(" + std::string(piece) + ")"
                : kind == TextPiece::kControl ? "C(" + std::to_string(code) + ")"
                                              : "B(" + std::to_string(code) + ")";
      });
  EXPECT_EQ(seen, "T(ab)C(27)T(c)C(133)B(255)");
}

}  // namespace
}  // namespace orvo
