#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "tests/support/package_fixture.h"

namespace orvo {
namespace {

class SessionTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  BasicPlatform platform{clock, stop, dir.path(), "orvo-test"};
  HeadlessView view;
  COrvoFirmwareUpdaterDlg dialog{view, platform, loop};
};

TEST_F(SessionTest, InitialisationSetsRangeReportsMissingBackendsAndStartsTheTimer) {
  dialog.OnInitDialog();
  EXPECT_EQ(view.progress_low, 0);
  EXPECT_EQ(view.progress_high, 100);
  ASSERT_EQ(view.boxes.size(), 2u);
  EXPECT_EQ(view.boxes[0].caption, "orvo-test");
  EXPECT_EQ(view.boxes[0].text, "Socket Init Failed");
  EXPECT_EQ(view.boxes[1].text, "Load dll failed!");
  EXPECT_TRUE(dialog.m_bSerialPath);
  EXPECT_TRUE(dialog.m_bHidPath);
  EXPECT_FALSE(dialog.m_bStepping);
  EXPECT_EQ(dialog.m_nLinkIndex, kLinkNone);
  EXPECT_TRUE(loop.HasTimer(kStepTimerId));
  EXPECT_EQ(dialog.m_nTimerId, kStepTimerId);
}

TEST_F(SessionTest, StartWithoutPackageLogsAndRefuses) {
  dialog.OnInitDialog();
  dialog.OnBnClickedStart();
  EXPECT_EQ(view.log, "Cannot open data file!---cannot start!\r\n");
  EXPECT_FALSE(view.start_enabled);
  EXPECT_EQ(dialog.outcome(), Outcome::kRefused);
  EXPECT_EQ(dialog.m_pPackageFile, nullptr);
}

#if !defined(_WIN32)
// A FIFO without a writer, a link to an endless device and a directory are
// refused from what the file system says, without reading them.
TEST_F(SessionTest, APackageThatIsNoRegularFileIsRefusedUnread) {
  dialog.OnInitDialog();
  // The refusal names the package actually used: the default one, or one
  // named by path outside the working folder.
  for (const std::string& name : {std::string(kPackageFileName), std::string("firmware-v2.eec")}) {
    const auto package = name == kPackageFileName ? dir.path() / name : dir.path() / "other" / name;
    std::filesystem::create_directories(package.parent_path());
    if (name != kPackageFileName) dialog.UsePackage(package);
    const std::function<void()> makers[] = {
        [&] { ASSERT_EQ(::mkfifo(package.c_str(), 0600), 0); },
        [&] { std::filesystem::create_symlink("/dev/zero", package); },
        [&] { std::filesystem::create_directory(package); },
    };
    for (const auto& make : makers) {
      std::filesystem::remove(package);
      make();
      dialog.m_bStartEnabled = true;
      dialog.m_nOutcome = Outcome::kIdle;
      dialog.OnBnClickedStart();
      EXPECT_EQ(view.log, "Package error: " + name +
                              " is not a regular file. Nothing was sent to the unit. "
                              "Update Aborted!\r\n");
      EXPECT_EQ(dialog.outcome(), Outcome::kRefused);
      EXPECT_FALSE(view.start_enabled);
      EXPECT_EQ(dialog.m_pPackageFile, nullptr);
    }
  }
}
#endif

TEST_F(SessionTest, StartEmptiesTheLogFirst) {
  dialog.OnInitDialog();
  dialog.AppendLog("old text\r\n");
  dialog.OnBnClickedStart();
  EXPECT_EQ(view.log, "Cannot open data file!---cannot start!\r\n");
}

TEST_F(SessionTest, UnsupportedMicrocontrollerShowsTheErrorBox) {
  test::HeaderFields fields;
  fields.device_id = "600";
  test::WritePackage(dir.path(), test::PlainHeader(fields));
  dialog.OnInitDialog();
  view.boxes.clear();
  dialog.OnBnClickedStart();
  ASSERT_FALSE(view.boxes.empty());
  EXPECT_EQ(view.boxes[0].caption, "Error");
  EXPECT_EQ(view.boxes[0].icon, BoxIcon::kError);
  EXPECT_EQ(view.boxes[0].text,
            " Program not support this Microcontroller, please colse the program. ");
  EXPECT_EQ(dialog.m_header.m_nProtocol, 1310);
}

TEST_F(SessionTest, CancelPausesClosesFilesAndEndsTheDialog) {
  test::WritePackage(dir.path(), test::PlainHeader({}));
  dialog.OnInitDialog();
  ASSERT_TRUE(dialog.OpenPackageFile());
  Duration before = clock.Now();
  dialog.OnBnClickedCancel();
  EXPECT_EQ(clock.Now() - before, 300ms);
  EXPECT_EQ(dialog.m_pPackageFile, nullptr);
  EXPECT_TRUE(dialog.ended());
  EXPECT_FALSE(loop.HasTimer(kStepTimerId));
}

TEST_F(SessionTest, ProgressIsSentOnlyWhenItChanges) {
  dialog.m_nProgress = 10;
  dialog.SendProgress();
  dialog.SendProgress();
  dialog.m_nProgress = 11;
  dialog.SendProgress();
  EXPECT_EQ(view.progress_history, (std::vector<int>{10, 11}));
}

}  // namespace
}  // namespace orvo
