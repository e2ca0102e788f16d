#pragma once

#include <string>

namespace orvo::test {

// The outcome each path is expected to reach under each fault (the cell text
// of the printed matrix).
std::string ExpectedCell(const std::string& fault, const std::string& path);

// Why a case whose cell is `cell` still harms the unit or hangs, when that
// is a known failure whose mending has not landed; null otherwise. The
// expected matrix holds the wrong cell, so that mending it changes the matrix.
const char* KnownFailure(const std::string& fault, const std::string& path,
                         const std::string& cell);

}  // namespace orvo::test
