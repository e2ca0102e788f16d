// Arbitrary bytes as a package for the check of orvo-pack.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "package/package_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view stored(reinterpret_cast<const char*>(data), size);
  orvo::PackageCheckResult result = orvo::CheckPackage(stored);
  for (const auto& problem : result.problems) {
    // Every finding names a line of the file, or the one after its last.
    if (problem.line == 0 || problem.line > result.lines + 1) __builtin_trap();
  }
  return 0;
}
