#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_header.h"

namespace orvo {

// Protocol numbers that select an update path.
inline constexpr std::uint16_t kKnownProtocols[] = {100,  150,  180,  485, 851,
                                                    1094, 1310, 8512, 8750};
inline constexpr std::uint16_t kNvmProtocol = 485;
inline constexpr std::uint16_t kRowImageProtocol = 1094;

// One finding of the package check, at a 1-based line of the stored file.
struct PackageProblem {
  std::size_t line = 0;
  std::string message;
};

struct PackageCheckResult {
  // The header as the update reads it.
  PackageHeader header;
  std::size_t lines = 0;
  std::vector<PackageProblem> problems;
  bool clean() const { return problems.empty(); }
};

// Reads a whole package in its stored (scrambled) form and lists what the
// readers would refuse, misread or silently drop: line rules, header values,
// record syntax and checksums, record types, data outside the header's
// range and, for NVM packages, the command count.
PackageCheckResult CheckPackage(std::string_view stored);

}  // namespace orvo
