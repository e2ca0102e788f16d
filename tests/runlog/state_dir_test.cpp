#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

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

// A name planted in a shared folder must not make the program overwrite a
// file: a link at the end of the name and another user's file are refused,
// and the file they lead to is left as it was.
TEST(LogFileTest, RefusesLinksAndOtherUsersFilesAndLeavesThemUntouched) {
  TempDir dir;
  const auto victim = dir.path() / "victim";
  { std::ofstream(victim) << "keep me"; }
  const auto symlink = dir.path() / "sym.log";
  std::filesystem::create_symlink(victim, symlink);
  const auto dangling = dir.path() / "dangling.log";
  std::filesystem::create_symlink(dir.path() / "nothing-here", dangling);
  const auto hardlink = dir.path() / "hard.log";
  std::filesystem::create_hard_link(victim, hardlink);
  const auto others = dir.path() / "others.log";
  { std::ofstream(others) << "theirs"; }
  const bool can_chown = chown(others.c_str(), 65534, 65534) == 0;

  struct Case {
    std::filesystem::path file;
    const char* reason;
  };
  std::vector<Case> cases = {
      {symlink, "symbolic link"}, {dangling, "symbolic link"}, {hardlink, "hard link"}};
  if (can_chown) cases.push_back({others, "another user"});
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(RunLog::CreateAt(c.file, error), nullptr) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;
  }
  EXPECT_EQ(ReadFileText(victim), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nothing-here"));
  if (can_chown) {
    EXPECT_EQ(ReadFileText(others), "theirs");
  }

  // The user's own file is emptied and written, as before.
  const auto mine = dir.path() / "mine.log";
  { std::ofstream(mine) << "an older, longer run"; }
  std::string error;
  auto log = RunLog::CreateAt(mine, error);
  ASSERT_NE(log, nullptr) << error;
  log->Write("new\n");
  EXPECT_EQ(ReadFileText(mine), "new\n");
}

// A log that cannot be written is reported once, with its name and the
// system's reason; the run goes on writing (and failing) quietly.
TEST(LogFileTest, WriteErrorsAreReportedOnce) {
  std::string error;
  auto log = RunLog::CreateAt("/dev/full", error);
  ASSERT_NE(log, nullptr) << error;
  std::vector<std::string> reports;
  log->set_write_error_report([&reports](const std::string& what) { reports.push_back(what); });
  for (int i = 0; i < 3; ++i) log->Write("Erasing...\r\n");
  log->SetOutcome(Outcome::kSucceeded);
  log->Write("ended\n");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "cannot write the log file /dev/full: " + std::string(strerror(ENOSPC)));
}

}  // namespace
}  // namespace orvo::test
