#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo {

// The eight-byte key: the build's four-character key written twice. The key
// position restarts with every line.
std::array<std::uint8_t, 8> PackageKey();

// Descrambles a line in place (each byte minus its key byte, modulo 256) and
// returns its new length. As in a C string, the text ends at its first zero
// byte, also one that descrambling produces.
std::size_t DescrambleLine(std::string& text);

// The inverse, for building packages. Plain text must not contain zero bytes.
void ScrambleLine(std::string& text);

}  // namespace orvo
