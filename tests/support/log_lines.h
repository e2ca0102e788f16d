#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvo::test {

// The session's log ("\r\n" after every line) as its lines.
std::vector<std::string> SplitLogLines(const std::string& log);
// Fails the test unless every line of `expected` stands in `log`, in order.
void ExpectLogLinesInOrder(const std::string& log, const std::vector<std::string>& expected);
bool LogHasLine(const std::string& log, const std::string& line);
// Each text stands in the log, in this order (within lines or across them).
::testing::AssertionResult LogInOrder(const std::string& log,
                                      const std::vector<std::string_view>& texts);

}  // namespace orvo::test
