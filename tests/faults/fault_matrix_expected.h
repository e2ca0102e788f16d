#pragma once

#include <string>

namespace orvo::test {

// The outcome each path is expected to reach under each fault (the cell text
// of the printed matrix).
std::string ExpectedCell(const std::string& fault, const std::string& path);

// The same under reply-driven pacing: the exact cell, except where dropping
// stale bytes before each request changes the end (listed with the reason).
std::string ExpectedFastCell(const std::string& fault, const std::string& path);

// Why a case still shows `harm` (a cell text: "OUTSIDE", "BOOT-HIT",
// "WRONG-MEM", "HANG"), when that is a known failure whose mending has not
// landed; null otherwise. The expected matrix holds the harmful cell, so
// that mending it changes the matrix.
const char* KnownFailure(const std::string& fault, const std::string& path,
                         const std::string& harm);

}  // namespace orvo::test
