#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvo {

// A fixed-capacity byte buffer with a length: the bounded form of the fixed
// C arrays that the exchanges fill. Appending past the capacity is refused,
// never written.
template <std::size_t N>
class BoundedBuffer {
 public:
  static constexpr std::size_t kCapacity = N;

  bool push_back(std::uint8_t byte) {
    if (size_ >= N) return false;
    bytes_[size_++] = byte;
    return true;
  }
  // Appends what fits; returns the number of bytes taken.
  std::size_t append(std::span<const std::uint8_t> bytes) {
    std::size_t taken = 0;
    while (taken < bytes.size() && push_back(bytes[taken])) ++taken;
    return taken;
  }
  std::size_t append(std::string_view text) {
    return append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  void clear() { size_ = 0; }
  void resize(std::size_t n) { size_ = n < N ? n : N; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == N; }
  // Out-of-range reads give 0, as an unwritten byte of the original buffer
  // would hold no reply data either.
  std::uint8_t at(std::size_t i) const { return i < size_ ? bytes_[i] : 0; }
  std::uint8_t operator[](std::size_t i) const { return at(i); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::span<const std::uint8_t> span() const { return {bytes_.data(), size_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), size_}; }

 private:
  std::array<std::uint8_t, N> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace orvo
