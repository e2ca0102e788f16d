#pragma once

#include <string>
#include <vector>

namespace orvo::test {

// The session's log ("\r\n" after every line) as its lines.
std::vector<std::string> SplitLogLines(const std::string& log);
// Fails the test unless every line of `expected` stands in `log`, in order.
void ExpectLogLinesInOrder(const std::string& log, const std::vector<std::string>& expected);
bool LogHasLine(const std::string& log, const std::string& line);

}  // namespace orvo::test
