#include <gtest/gtest.h>

#include "runlog/system_files_posix.h"

namespace orvo::test {
namespace {

TEST(LogDirectoryTest, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/state", "/home/u", "/x/state/orvo-updater"},
      {nullptr, "/home/u", "/home/u/.local/state/orvo-updater"},
      {"", "/home/u", "/home/u/.local/state/orvo-updater"},
      {"relative/state", "/home/u", "/home/u/.local/state/orvo-updater"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::LogDirectoryFrom(c.xdg, c.home).string(), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace orvo::test
