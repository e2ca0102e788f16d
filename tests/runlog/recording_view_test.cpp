#include "runlog/recording_view.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <fstream>
#include <sstream>

#include "base/time_limit.h"
#include "runlog/session_facts.h"
#include "runlog/sha256.h"
#include "tests/ethernet/ethernet_fixture.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecretPassword = "Zq7Secret";
constexpr const char* kEnable = "PWD=Zq7Secret";

// A package's path as the log names it: absolute, without "." or "..".
std::string Full(const fs::path& path) {
  return fs::absolute(path).lexically_normal().string();
}

// The Ethernet session with the recording view between it and the test's view.
class RecordedEthernetTest : public EthernetSessionTest {
 protected:
  RecordedEthernetTest() {
    std::string error;
    run_log = RunLog::CreateIn(dir.path() / "logs", "orvo-update", when, error);
    recording = std::make_unique<RecordingView>(view, run_log.get(), "orvo-update", "9.8.7", when);
    dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(*recording, platform, loop);
    recording->set_facts([this] { return RunFactsOf(*dialog); });
  }
  void WriteSecretPackage() {
    WritePackageAndImage(ImageBytes(100));
    // The same package with the unit's own password in its enable command.
    HeaderFields fields;
    fields.protocol = "180";
    fields.processor = "image.bin";
    fields.enable = kEnable;
    fields.reboot = "BOOT";
    WritePackage(dir.path(), PlainHeader(fields));
  }

  const std::chrono::system_clock::time_point when =
      std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + std::chrono::hours(10);
  std::unique_ptr<RunLog> run_log;
  std::unique_ptr<RecordingView> recording;
};

TEST_F(RecordedEthernetTest, LogHoldsVersionPackageHashLinkAndOutcomeButNoPassword) {
  WriteSecretPackage();
  sim::EthernetUnitConfig config;
  config.enable_command = kEnable;
  AddUnit(config);
  Init();
  Start();
  ASSERT_TRUE(RunToChoice());
  // Whatever a path might show, the password stays out of the file.
  dialog->AppendLog(std::string("sent ") + kEnable + "\r\n");
  Choose("K450");
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(dialog->outcome(), Outcome::kSucceeded);
  dialog->OnBnClickedCancel();
  recording->Finish();

  const fs::path file = run_log->path();
  EXPECT_EQ(file.filename(), "orvo-update-20261215-100000-succeeded.log");
  const std::string text = ReadFileText(file);
  const std::string hash = *Sha256OfFile(dir.path() / "zufa.eec");
  const std::vector<std::string> expected_in_order = {
      "program: orvo-update 9.8.7\n",
      "started: 2026-12-15 10:00:00 UTC\n",
      "--- Start\n",
      "package: " + Full(dir.path() / "zufa.eec") + " sha256 " + hash + "\n",
      "dialog opened: Ethernet target\n",
      "link: Ethernet unit address 10.77.0.2\n",
      "outcome: succeeded\n",
      "ended: succeeded\n",
  };
  std::size_t at = 0;
  for (const std::string& part : expected_in_order) {
    const std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    at = found + part.size();
  }
  EXPECT_NE(text.find("sent ****\n"), std::string::npos) << text;
  // The session's own lines are there, with LF line ends.
  EXPECT_NE(text.find("Update Complete!"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find(kSecretPassword), std::string::npos) << text;
}

// A unit that never ends its erase holds the run past a 10 s time limit (the
// erase wait is 20 s); the run then ends as orvo-update ends it: "Cancel",
// and the log named timed out.
TEST_F(RecordedEthernetTest, ARunStoppedByItsTimeLimitIsLoggedAsTimedOut) {
  WriteSecretPackage();
  sim::EthernetUnitConfig config;
  config.enable_command = kEnable;
  config.silent_erase = true;
  AddUnit(config);
  Init();
  Start();
  ASSERT_TRUE(RunToChoice());
  Choose("K450");
  {
    TimeLimit limit(clock, stop, 10s);
    EXPECT_FALSE(RunToEnd(std::chrono::hours(1)));
    ASSERT_TRUE(limit.passed());
  }
  recording->set_ended_as(Outcome::kTimedOut);
  stop.Reset();
  dialog->OnBnClickedCancel();
  recording->Finish("timed out");

  EXPECT_EQ(run_log->path().filename(), "orvo-update-20261215-100000-timedout.log");
  const std::string text = ReadFileText(run_log->path());
  EXPECT_NE(text.find("outcome: timedout\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("note: timed out\nended: timedout\n")) << text;
  EXPECT_EQ(text.find("aborted"), std::string::npos) << text;
}

TEST_F(RecordedEthernetTest, KilledRunLeavesWhatItSawAndARefusalIsNamed) {
  // No package: "Start" is refused with a log line.
  Init();
  Start();
  loop.RunUntil([this] { return IsFinal(dialog->outcome()); }, std::chrono::seconds(5));
  ASSERT_EQ(dialog->outcome(), Outcome::kRefused);
  // Before the program ends the file already holds the run (a kill here keeps it).
  const std::string text = ReadFileText(run_log->path());
  EXPECT_NE(text.find("package: " + Full(dir.path() / "zufa.eec") + " (cannot be read)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Cannot open data file!---cannot start!\n"), std::string::npos) << text;
  EXPECT_NE(text.find("outcome: refused\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("link:"), std::string::npos) << text;
  EXPECT_EQ(run_log->path().filename(), "orvo-update-20261215-100000-refused.log");
}

#if !defined(_WIN32)
// A FIFO without a writer as the package: the hash does not wait for it, and
// "Start" refuses it.
TEST_F(RecordedEthernetTest, AFifoAsThePackageIsNotHashedAndIsRefused) {
  ASSERT_EQ(::mkfifo((dir.path() / "zufa.eec").c_str(), 0600), 0);
  Init();
  Start();
  loop.RunUntil([this] { return IsFinal(dialog->outcome()); }, std::chrono::seconds(5));
  ASSERT_EQ(dialog->outcome(), Outcome::kRefused);
  const std::string text = ReadFileText(run_log->path());
  EXPECT_NE(text.find("package: " + Full(dir.path() / "zufa.eec") + " (cannot be read)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Package error: zufa.eec is not a regular file."), std::string::npos) << text;
}
#endif

TEST(RecordingViewTest, PassesEveryCallOnAndRecordsBoxesAndAnswers) {
  HeadlessView inner;
  inner.ScriptAnswer(BoxAnswer::kYes);
  TempDir dir;
  std::string error;
  auto log = RunLog::CreateAt(dir.path() / "run.log", error);
  RecordingView recording(inner, log.get(), "orvo-updater", "1.0.0", {});
  recording.ShowLog("");
  recording.ShowLog("one\r\n");
  recording.ShowLog("one\r\ntwo\r\n");
  recording.SetProgressPos(40);
  recording.SetAddressLabel("Processing Address: 00800");
  EXPECT_EQ(recording.ShowMessageBox(
                {"Confirming", "Go on?\r\nReally?", BoxIcon::kQuestion, BoxButtons::kYesNo}),
            BoxAnswer::kYes);
  recording.Finish("interrupted");

  EXPECT_EQ(inner.log, "one\r\ntwo\r\n");
  EXPECT_EQ(inner.progress, 40);
  EXPECT_EQ(inner.label, "Processing Address: 00800");
  ASSERT_EQ(inner.boxes.size(), 1u);
  EXPECT_EQ(ReadFileText(dir.path() / "run.log"),
            "program: orvo-updater 1.0.0\nstarted: 1970-01-01 00:00:00 UTC\none\ntwo\n"
            "box [Confirming]: Go on?\n    Really?\nanswer: Yes\nnote: interrupted\nended: idle\n");

  // Without a file the view only passes calls on.
  HeadlessView bare;
  RecordingView pass(bare, nullptr, "orvo-updater", "1.0.0", {});
  pass.ShowLog("x");
  pass.Finish();
  EXPECT_EQ(bare.log, "x");
}

}  // namespace
}  // namespace orvo::test
