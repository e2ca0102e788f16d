#include "package/scramble.h"

#include <cstring>

namespace orvo {

namespace {
// Printable text (0x20 to 0x7E) plus a key byte of at most 0x81 stays within
// 0x20 to 0xFF, so it never becomes LF, CR, NUL or 0x1A.
constexpr bool KeyKeepsLineRules(const char* key) {
  for (int i = 0; i < 4; ++i) {
    auto byte = static_cast<unsigned char>(key[i]);
    if (byte == 0 || byte > 0x81) return false;
  }
  return true;
}
static_assert(KeyKeepsLineRules(ORVO_PACKAGE_KEY), "package key bytes must be 0x01 to 0x81");
}  // namespace

std::array<std::uint8_t, 8> PackageKey() {
  static_assert(sizeof(ORVO_PACKAGE_KEY) == 5, "the package key has four characters");
  std::array<std::uint8_t, 8> key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<std::uint8_t>(ORVO_PACKAGE_KEY[i % 4]);
  }
  return key;
}

std::size_t DescrambleLine(std::string& text) {
  static const auto key = PackageKey();
  std::size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto plain = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) - key[i % 8]);
    if (plain == 0) {
      text.resize(i);
      break;
    }
    text[i] = static_cast<char>(plain);
  }
  return text.size();
}

void ScrambleLine(std::string& text) {
  static const auto key = PackageKey();
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>(static_cast<std::uint8_t>(text[i]) + key[i % 8]);
  }
}

}  // namespace orvo
