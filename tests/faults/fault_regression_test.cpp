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

TEST(FaultRegression, PackageCutShortByATextEndIsNotWritten) {
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"851", "the package ends before its end record"},
      {"8512/COM", "the package ends before its end record"},
      {"1094/COM", "File Read Error!---invalid data type."},
      {"HID", "read file data fail"},
  };
  for (const auto& c : cases) {
    const auto result = RunFault(c.path, "pkg: 0x1A in the middle");
    ASSERT_TRUE(result.finished) << c.path;
    EXPECT_EQ(result.outcome, Outcome::kFailed) << c.path << "\n" << result.log;
    EXPECT_TRUE(Has(result, c.message)) << c.path << "\n" << result.log;
  }
}

TEST(FaultRegression, EndAddressLineThatDoesNotMatchIsRefused) {
  for (const char* path : {"1310", "851", "8512/COM"}) {
    const auto result = RunFault(path, "pkg: header line mismatch");
    ASSERT_TRUE(result.finished) << path;
    EXPECT_EQ(result.outcome, Outcome::kFailed) << path << "\n" << result.log;
    EXPECT_TRUE(Has(result,
                    "Package error at line 2: the end address lies below the offset. Nothing was "
                    "sent to the unit. Update Aborted!\r\n"))
        << path << "\n"
        << result.log;
  }
}

TEST(FaultRegression, HidRecordOfAnUnknownTypeFailsTheImage) {
  const auto result = RunFault("HID", "pkg: unknown record type");
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.outcome, Outcome::kFailed) << result.log;
  EXPECT_TRUE(Has(result, "Device family Code is OK but read file data fail.\r\n")) << result.log;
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
