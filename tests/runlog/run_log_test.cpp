#include "runlog/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "runlog/system_files.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RedactSecretsTest, HidesPasswordsAndSecrets) {
  const std::vector<std::string> secrets = {":01PWD=Zq7Secret", "abc"};
  const std::pair<const char*, const char*> cases[] = {
      {"sent :01PWD=Zq7Secret\r\n", "sent ****\r\n"},
      {"PWD=hunter2 then PWD=x", "PWD=**** then PWD=****"},
      {"PWD=\r\n", "PWD=\r\n"},
      {"a PWD=Zq7Secret;b", "a PWD=****;b"},
      {"abc is too short to hide", "abc is too short to hide"},
      {"no secret here", "no secret here"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(RedactSecrets(text, secrets), expected) << text;
  }
}

TEST(RunLogTest, NamesFilesByProgramTimeAndOutcomeAndWritesAsItGoes) {
  TempDir dir;
  const fs::path folder = dir.path() / "state" / "orvo-updater";
  const auto when = std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) +
                    std::chrono::hours(9) + std::chrono::minutes(5) + std::chrono::seconds(7);
  std::string error;
  auto first = RunLog::CreateIn(folder, "orvo-update", when, error);
  ASSERT_TRUE(first) << error;
  auto second = RunLog::CreateIn(folder, "orvo-update", when, error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"orvo-update-20261215-090507-2-running.log",
                                                     "orvo-update-20261215-090507-running.log"}));

  first->AddSecret(":01PWD=Zq7Secret");
  first->Write("Connecting :01PWD=Zq7Secret\r\n");
  // Written before the run ends: a killed run leaves this much.
  EXPECT_EQ(ReadFileText(first->path()), "Connecting ****\n");
  first->SetOutcome(Outcome::kSucceeded);
  first->Write("more\r\n");
  EXPECT_EQ(first->path(), folder / "orvo-update-20261215-090507-succeeded.log");
  EXPECT_EQ(ReadFileText(first->path()), "Connecting ****\nmore\n");
  EXPECT_EQ(first->folder(), folder);

  // A user's file keeps its name whatever the outcome.
  const fs::path chosen = dir.path() / "mine.log";
  auto named = RunLog::CreateAt(chosen, error);
  ASSERT_TRUE(named) << error;
  named->SetOutcome(Outcome::kFailed);
  named->Write("x\n");
  EXPECT_EQ(named->path(), chosen);
  EXPECT_EQ(ReadFileText(chosen), "x\n");

  EXPECT_FALSE(RunLog::CreateAt(dir.path() / "no" / "such" / "folder" / "f.log", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(RunLog::CreateIn({}, "orvo-update", when, error));
}

TEST(RunLogTest, StampsAreUtc) {
  const auto when = std::chrono::sys_days(std::chrono::year(2027) / 1 / 2) +
                    std::chrono::hours(23) + std::chrono::minutes(59) +
                    std::chrono::milliseconds(59'999);
  EXPECT_EQ(FileStamp(when), "20270102-235959");
  EXPECT_EQ(TextStamp(when), "2027-01-02 23:59:59 UTC");
}

// Text from a package reaches the file escaped, after the secrets are hidden
// (a secret is matched in the text as it was shown).
TEST(RunLogTest, WritesControlCharactersEscaped) {
  TempDir dir;
  std::string error;
  auto log = RunLog::CreateAt(dir.path() / "run.log", error);
  ASSERT_TRUE(log) << error;
  log->AddSecret(":01PWD=\x1bKey");
  log->Write("Processor Found: PIC\x1b]0;owned\x07 Revision: 3\r\n");
  log->Write("sent :01PWD=\x1bKey\tnow\r\n");
  EXPECT_EQ(ReadFileText(log->path()),
            "Processor Found: PIC\\x1b]0;owned\\x07 Revision: 3\n"
            "sent ****\tnow\n");
}

}  // namespace
}  // namespace orvo::test
