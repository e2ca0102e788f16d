#pragma once

#include <cstdint>
#include <string_view>

namespace orvo {

// Reads numbers out of a controller reply the way a C scan pattern would
// ("%d.%d.%d", "%ld %ld", "0x%X"), without undefined behaviour on overflow:
// values wrap like the 32-bit fields that receive them.
class ReplyScan {
 public:
  explicit ReplyScan(std::string_view text) : text_(text) {}

  // A blank in a pattern: any amount of white space, also none.
  void SkipBlanks();
  // A literal character of a pattern; false when the text differs.
  bool Literal(char c);
  // "%d" / "%ld": blanks, an optional sign, at least one decimal digit.
  bool Decimal(std::int32_t& value);
  // "%X": blanks, an optional sign, an optional 0x, at least one hex digit.
  bool Hex(std::uint32_t& value);

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace orvo
