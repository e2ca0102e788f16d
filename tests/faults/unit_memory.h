#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvo::test {

// The old firmware a unit holds everywhere before an update: no byte is
// 0xFF, so an erase shows wherever it reaches.
std::vector<std::uint8_t> OldFirmware(std::size_t size);

// The first address outside [from, to) where `after` differs from `before`;
// none when nothing there changed.
std::optional<std::size_t> ChangedOutside(std::span<const std::uint8_t> before,
                                          std::span<const std::uint8_t> after, std::size_t from,
                                          std::size_t to);

}  // namespace orvo::test
