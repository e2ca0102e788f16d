// Faults the campaign found, each shown on its own: every one ended an update
// as "succeeded" with memory other than the package, or never ended it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

#include "package/package_builder.h"
#include "package/package_file.h"
#include "tests/faults/fault_campaign.h"

namespace orvo::test {
namespace {

const PathInfo& Path(std::string_view name) {
  for (const auto& path : AllPaths()) {
    if (path.name == name) return path;
  }
  throw std::invalid_argument("no such path");
}

CaseResult RunFault(std::string_view path, std::string_view fault) {
  for (const auto& c : AllFaultCases()) {
    if (c.name == fault) return RunCase(Path(path), c);
  }
  throw std::invalid_argument("no such fault");
}

bool Has(const CaseResult& result, std::string_view text) {
  return result.log.find(text) != std::string::npos;
}

TEST(FaultRegression, ComPortLostWhileWritingRowsEndsTheUpdate) {
  const auto result = RunFault("1094/COM", "unplug @program");
  ASSERT_TRUE(result.finished) << result.log;
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_TRUE(Has(result, "Fail to Send Write-PM-Command.\r\n")) << result.log;
}

// The pre-flight at "Start" reads the package as every path's readers will,
// so these are refused there, before anything reaches the unit.
TEST(FaultRegression, DamagedPackagesAreRefusedAtStart) {
  const struct {
    const char* path;
    const char* fault;
    const char* message;
  } cases[] = {
      {"851", "pkg: 0x1A in the middle", "the package ends before its end record."},
      {"8512/COM", "pkg: 0x1A in the middle", "the package ends before its end record."},
      {"1094/COM", "pkg: 0x1A in the middle", "the package ends before its end record."},
      {"HID", "pkg: 0x1A in the middle", "the package ends before its end record."},
      {"1310", "pkg: header line mismatch", "header line does not match \"End Address: %X\"."},
      {"851", "pkg: header line mismatch", "header line does not match \"End Address: %X\"."},
      {"8512/COM", "pkg: header line mismatch", "header line does not match \"End Address: %X\"."},
      // The type digit changed, so the checksum no longer matches.
      {"HID", "pkg: unknown record type", "wrong checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.fault);
    const auto result = RunFault(c.path, c.fault);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.outcome, Outcome::kRefused) << result.log;
    EXPECT_NE(result.log.find(c.message), std::string::npos) << result.log;
    EXPECT_NE(result.log.find("Nothing was sent to the unit. Update Aborted!\r\n"),
              std::string::npos)
        << result.log;
  }
}

TEST(FaultRegression, LastLineWithoutLineEndKeepsItsLastCharacter) {
  // The reader: only the filler goes from a last line without its line feed.
  std::string stored = ScramblePackageText("first\nW56\n");
  stored.resize(stored.size() - 2);  // the last CR LF
  auto file = PackageFile::FromString(stored);
  std::string line;
  ASSERT_TRUE(ReadPackageLine(*file, 100, line));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(ReadPackageLine(*file, 100, line));
  EXPECT_EQ(line, "W56");
  EXPECT_FALSE(ReadPackageLine(*file, 100, line));

  // The NVM update then sends the whole last command.
  const auto result = RunFault("NVM", "pkg: no line end at the end");
  EXPECT_EQ(result.outcome, Outcome::kSucceeded) << result.log;
  EXPECT_TRUE(result.memory_matches) << result.log;
}

}  // namespace
}  // namespace orvo::test
