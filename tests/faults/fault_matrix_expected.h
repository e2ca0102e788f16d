#pragma once

#include <string>

namespace orvo::test {

// The outcome each path is expected to reach under each fault (the cell text
// of the printed matrix).
std::string ExpectedCell(const std::string& fault, const std::string& path);

}  // namespace orvo::test
