#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runlog/run_log.h"
#include "runlog/system_files_posix.h"
#include "tests/support/package_fixture.h"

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

// A log file the user names may be a fifo: written when something reads it,
// refused at once when nothing does (the run must not wait for a reader).
TEST(LogFileTest, AFifoIsWrittenWhenReadAndRefusedWithoutAReader) {
  TempDir dir;
  const auto fifo = dir.path() / "log.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  std::string error;
  EXPECT_EQ(RunLog::CreateAt(fifo, error), nullptr);
  EXPECT_FALSE(error.empty());

  // A reader that is there before the log opens.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto log = RunLog::CreateAt(fifo, error);
  ASSERT_NE(log, nullptr) << error;
  log->Write("line\r\n");
  log.reset();
  char buffer[64] = {};
  const ssize_t got = read(reader, buffer, sizeof buffer);
  close(reader);
  ASSERT_GT(got, 0);
  const std::string read_text(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(read_text, "line\n");
}

}  // namespace
}  // namespace orvo::test
