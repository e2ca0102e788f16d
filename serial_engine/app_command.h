#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/fixed_text.h"

namespace orvo {

// Command lines of the unit's application: ":" + two address characters +
// payload + two checksum characters. The checksum is the 8-bit two's
// complement of the sum of the characters from the first address character
// to the last payload character, as two uppercase hex digits.
enum class PatchMode {
  kReaddress,  // characters 1-2 become the address, the last two the new checksum
  kPrefix,     // ":" + address in front, checksum appended (five characters more)
};

using AppAddress = std::array<char, 2>;

// An NVM line: 99 characters read, two removed, five added, CR LF and NUL.
inline constexpr std::size_t kNvmLineCapacity = 105;

// The two checksum characters over `chars`.
std::array<char, 2> AppChecksum(std::string_view chars);

// The patched text. Readdress leaves a text shorter than five characters
// unchanged: it has no room for both the address and a checksum.
std::string PatchedAppCommand(std::string_view text, PatchMode mode, AppAddress address);

// Rewrites `text` in place. A prefixed text longer than the field keeps its
// start, as the field's own assignment does.
template <std::size_t N>
void PatchAppCommand(FixedText<N>& text, PatchMode mode, AppAddress address) {
  text.assign(PatchedAppCommand(text.view(), mode, address));
}

inline void PatchAppCommand(std::string& text, PatchMode mode, AppAddress address) {
  text = PatchedAppCommand(text, mode, address);
}

// Whether a reply to the enable or reboot command counts as acceptance: the
// exchange succeeded and either the reply has at least 8 characters and its
// 8th differs from the first character of `error_reply`, or it has at most 5
// and its first differs from it. Replies of 6 or 7 characters never count.
// An empty reply has no character to judge and does not count.
bool IsReplyAccepted(bool exchanged, std::span<const std::uint8_t> reply,
                     const FixedText<20>& error_reply);

}  // namespace orvo
