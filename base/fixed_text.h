#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvo {

// A zero-terminated text field of N bytes (at most N - 1 characters), as the
// package header's string fields are. Assigning a longer text keeps its start.
template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kCapacity = N;

  FixedText() = default;
  FixedText(std::string_view text) { assign(text); }  // NOLINT: implicit by design

  void assign(std::string_view text) {
    size_ = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < size_; ++i) chars_[i] = text[i];
    chars_[size_] = '\0';
  }
  // Replaces character i when it exists; the length never changes.
  void set(std::size_t i, char c) {
    if (i < size_ && c != '\0') chars_[i] = c;
  }
  std::string_view view() const { return {chars_.data(), size_}; }
  std::string str() const { return std::string(view()); }
  const char* c_str() const { return chars_.data(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](std::size_t i) const { return i < size_ ? chars_[i] : '\0'; }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  std::array<char, N> chars_{};
  std::size_t size_ = 0;
};

}  // namespace orvo
