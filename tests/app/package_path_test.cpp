// Which package "Start" reads: the one named by path, whatever its name and
// folder, or without one zufa.eec in the working folder; and the full path
// the run log names it by.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runlog/session_facts.h"
#include "tests/support/session_fixture.h"

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

// The working folder's own zufa.eec says "WORKING"; a package named by path
// says "NAMED", so the header read shows which file "Start" took.
class PackagePathTest : public SessionFixture {
 protected:
  PackagePathTest() {
    MakeSession();
    HeaderFields fields;
    fields.processor = "WORKING";
    WritePackage(dir.path(), AcceptedPlain(fields));
  }
  ~PackagePathTest() override { dialog.reset(); }

  static std::string Named() {
    HeaderFields fields;
    fields.processor = "NAMED";
    return AcceptedPlain(fields);
  }

  TempDir elsewhere;
};

// Where a name is taken from: as it stands, the working folder or another.
enum class Base { kAsIs, kWork, kElsewhere };

struct LocationCase {
  const char* name;
  Base file_base;  // where the test writes the package
  const char* file;
  Base option_base;  // what the session is told
  const char* option;
  const char* processor;  // the header "Start" must read
};

const LocationCase kLocations[] = {
    {"NoPathKeepsTheWorkingFolder", Base::kWork, "zufa.eec", Base::kAsIs, "", "WORKING"},
    {"AnotherNameOutsideTheWorkingFolder", Base::kElsewhere, "firmware-v2.eec", Base::kElsewhere,
     "firmware-v2.eec", "NAMED"},
    {"ZufaEecOfAnotherFolder", Base::kElsewhere, "zufa.eec", Base::kElsewhere, "zufa.eec", "NAMED"},
    {"RelativeToTheWorkingFolder", Base::kWork, "v3.pkg", Base::kAsIs, "sub/../v3.pkg", "NAMED"},
    {"ANameWithoutExtension", Base::kElsewhere, "unit 7", Base::kElsewhere, "./unit 7", "NAMED"},
};

class PackageLocationTest : public PackagePathTest,
                            public ::testing::WithParamInterface<LocationCase> {
 protected:
  fs::path Resolve(Base base, const char* name) const {
    switch (base) {
      case Base::kWork:
        return dir.path() / name;
      case Base::kElsewhere:
        return elsewhere.path() / name;
      case Base::kAsIs:
        break;
    }
    return name;
  }
};

TEST_P(PackageLocationTest, StartReadsThatFileAndTheRunLogNamesItInFull) {
  const LocationCase& c = GetParam();
  const fs::path file = Resolve(c.file_base, c.file);
  if (c.processor == std::string("NAMED")) {
    fs::create_directories(dir.path() / "sub");
    WritePackageFile(file, Named());
  }
  dialog->m_options.package = Resolve(c.option_base, c.option);
  Init();
  dialog->OnBnClickedStart();

  // No converter is attached: "Start" reads the package, then refuses for that.
  EXPECT_EQ(dialog->log().find("Cannot open data file!"), std::string::npos) << dialog->log();
  EXPECT_EQ(dialog->m_header.m_szProcessor.str(), c.processor);
  const fs::path expected = fs::absolute(file).lexically_normal();
  EXPECT_EQ(RunFactsOf(*dialog).package, expected);
  EXPECT_TRUE(RunFactsOf(*dialog).package.is_absolute());
  EXPECT_TRUE(fs::equivalent(dialog->PackageFolder(), expected.parent_path()))
      << dialog->PackageFolder();
}

INSTANTIATE_TEST_SUITE_P(Locations, PackageLocationTest, ::testing::ValuesIn(kLocations),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A named package that is not there gives the message a missing zufa.eec
// gives, though the working folder holds one.
TEST_F(PackagePathTest, AMissingNamedPackageGivesTheUsualMessage) {
  const std::vector<fs::path> missing = {elsewhere.path() / "firmware-v2.eec",
                                         elsewhere.path() / "no-folder" / "zufa.eec",
                                         fs::path("missing.eec")};
  Init();
  for (const fs::path& package : missing) {
    SCOPED_TRACE(package.string());
    dialog->m_options.package = package;
    dialog->m_bStartEnabled = true;
    dialog->m_nOutcome = Outcome::kIdle;
    dialog->OnBnClickedStart();
    EXPECT_EQ(view.log, "Cannot open data file!---cannot start!\r\n");
    EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
    EXPECT_EQ(dialog->m_pPackageFile, nullptr);
  }
}

// A package chosen after "Start" refused a missing one enables "Start"
// again, and the next press reads the chosen file.
TEST_F(PackagePathTest, APackageChosenAfterARefusalIsTakenAtTheNextStart) {
  dialog->m_options.package = elsewhere.path() / "later.eec";
  Init();
  dialog->OnBnClickedStart();
  ASSERT_EQ(dialog->outcome(), Outcome::kRefused);
  ASSERT_FALSE(view.start_enabled);
  WritePackageFile(elsewhere.path() / "chosen.eec", Named());
  dialog->UsePackage(elsewhere.path() / "chosen.eec");
  EXPECT_TRUE(view.start_enabled);
  dialog->OnBnClickedStart();
  EXPECT_EQ(dialog->log().find("Cannot open data file!"), std::string::npos) << dialog->log();
  EXPECT_EQ(dialog->m_header.m_szProcessor.str(), "NAMED");
}

// While an update runs and once it has ended, choosing a package leaves
// "Start" as the update left it.
TEST_F(PackagePathTest, ChoosingAPackageAfterAnUpdateKeepsStartDisabled) {
  const Outcome finals[] = {Outcome::kRunning, Outcome::kSucceeded, Outcome::kFailed,
                            Outcome::kAborted};
  Init();
  for (const Outcome outcome : finals) {
    dialog->EnableStart(false);
    dialog->SetOutcome(outcome);
    dialog->UsePackage(elsewhere.path() / "next.eec");
    EXPECT_FALSE(view.start_enabled);
    EXPECT_EQ(dialog->m_options.package, elsewhere.path() / "next.eec");
  }
}

}  // namespace
}  // namespace orvo::test
