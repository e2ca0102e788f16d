/*
 * A forward-only cursor over the reply text: each call starts where the previous one stopped, so a
 * pattern becomes a chain of calls in the pattern's order. A call that fails does not restore the
 * position, so a failed number may already have consumed blanks and a sign.
 */
#include "display/reply_scan.h"

namespace orvo {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void ReplyScan::SkipBlanks() {
  while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
}

bool ReplyScan::Literal(char c) {
  if (AtEnd() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

bool ReplyScan::Decimal(std::int32_t& value) {
  SkipBlanks();
  bool negative = false;
  if (!AtEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) negative = text_[pos_++] == '-';
  std::uint32_t magnitude = 0;
  std::size_t digits = 0;
  while (!AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
    // Unsigned arithmetic wraps modulo 2^32 instead of overflowing: "4294967295" ends as
    // 0xFFFFFFFF and is delivered as -1.
    magnitude = magnitude * 10u + static_cast<std::uint32_t>(text_[pos_++] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  if (negative) magnitude = 0u - magnitude;
  value = static_cast<std::int32_t>(magnitude);
  return true;
}

bool ReplyScan::Hex(std::uint32_t& value) {
  SkipBlanks();
  bool negative = false;
  if (!AtEnd() && (text_[pos_] == '+' || text_[pos_] == '-')) negative = text_[pos_++] == '-';
  // The prefix is skipped only when a hex digit follows it. In "0xZ" the 0 is read as the number
  // and the scan stops at the x.
  if (pos_ + 1 < text_.size() && text_[pos_] == '0' &&
      (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X') && pos_ + 2 < text_.size() &&
      HexDigit(text_[pos_ + 2]) >= 0) {
    pos_ += 2;
  }
  std::uint32_t result = 0;
  std::size_t digits = 0;
  while (!AtEnd() && HexDigit(text_[pos_]) >= 0) {
    result = (result << 4) | static_cast<std::uint32_t>(HexDigit(text_[pos_++]));
    ++digits;
  }
  if (digits == 0) return false;
  value = negative ? 0u - result : result;
  return true;
}

}  // namespace orvo
