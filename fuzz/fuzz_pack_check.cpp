// Arbitrary bytes as a package for the pre-flight that "Start" and
// "orvo-pack check" share. The image beside it is a regular file whose size
// is the input's first byte, so the display and Ethernet checks see both
// empty and usable images.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "package/package_check.h"
#include "package/path_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view stored(reinterpret_cast<const char*>(data), size);
  const std::uintmax_t image_size = size > 0 ? data[0] : 0;
  const orvo::FileLookup image = [image_size](std::string_view) {
    return orvo::FileFacts{true, true, image_size};
  };
  orvo::PackageCheckResult result = orvo::CheckPackage(stored, image);
  for (const auto& problem : result.problems) {
    // Every finding names a line of the file, or the one after its last.
    if (problem.line == 0 || problem.line > result.lines + 1) __builtin_trap();
  }
  // The verdict is the absence of refusals, and findings come in line order.
  const bool refused = std::any_of(result.problems.begin(), result.problems.end(),
                                   [](const auto& p) { return p.refuses; });
  if (refused == result.accepted()) __builtin_trap();
  if (!std::is_sorted(result.problems.begin(), result.problems.end(),
                      [](const auto& a, const auto& b) { return a.line < b.line; })) {
    __builtin_trap();
  }
  // An accepted package names a protocol the update knows, and for the record
  // paths its range is not reversed.
  if (result.accepted()) {
    const auto protocol = result.header.m_nProtocol;
    if (orvo::FindPath(protocol) == nullptr) __builtin_trap();
    if (result.header.m_nEndAddress < result.header.m_nOffset) __builtin_trap();
  }
  return 0;
}
