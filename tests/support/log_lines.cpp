#include "tests/support/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvo::test {

std::vector<std::string> SplitLogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void ExpectLogLinesInOrder(const std::string& log, const std::vector<std::string>& expected) {
  const auto lines = SplitLogLines(log);
  auto at = lines.begin();
  for (const auto& line : expected) {
    at = std::find(at, lines.end(), line);
    ASSERT_NE(at, lines.end()) << "missing or out of order: \"" << line << "\"\nlog:\n" << log;
    ++at;
  }
}

bool LogHasLine(const std::string& log, const std::string& line) {
  const auto lines = SplitLogLines(log);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

::testing::AssertionResult LogInOrder(const std::string& log,
                                      const std::vector<std::string_view>& texts) {
  std::size_t at = 0;
  for (std::string_view text : texts) {
    const std::size_t found = log.find(text, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing (in order) \"" << text << "\" in log:\n"
                                           << log;
    }
    at = found + text.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace orvo::test
