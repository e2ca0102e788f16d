#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "tests/support/package_fixture.h"
#include "tests/support/session_rig.h"

namespace orvo::test {

// A session on the virtual clock in a fresh working directory, with a
// headless view. A path's fixture gives the platform its simulated
// backends, then calls MakeSession(); it resets `dialog` in its destructor
// when the session's links close through those backends.
class SessionFixture : public ::testing::Test, public virtual SessionRig {
 public:
  // Initialises the session and presses "Start".
  void Start() override;

  COrvoFirmwareUpdaterDlg& session() override { return *dialog; }
  EngineLoop& engine() override { return loop; }
  const std::filesystem::path& folder() const override { return dir.path(); }

  // Initialises the session; the boxes it shows on the way (the missing
  // sockets or HID layer among them) move to init_boxes.
  void Init();
  // Runs the engine until the outcome is final, answering the path's
  // dialogs between events; false when `limit` came first.
  bool RunToEnd(Duration limit);
  bool RunToEnd() { return RunToEnd(run_limit); }
  // Start, then RunToEnd; the outcome it ended with.
  Outcome RunUpdate(Duration limit);
  Outcome RunUpdate() { return RunUpdate(run_limit); }

  std::vector<std::string> LogLines() const;
  // The log holds these lines in this order (other lines may come between).
  void ExpectLogInOrder(const std::vector<std::string>& lines) const;
  bool LogHas(const std::string& line) const;
  // How often `text` stands in the log.
  int Count(std::string_view text) const;
  bool BoxShown(std::string_view text) const;
  bool BoxShown(const std::string& caption, std::string_view text) const;

 protected:
  SessionFixture() = default;
  // Builds the session on the platform as the fixture has set it up.
  void MakeSession();

  TempDir dir;
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  BasicPlatform platform{clock, stop, dir.path(), "orvo-test"};
  HeadlessView view;
  std::vector<MessageBoxRequest> init_boxes;
  // How long RunToEnd and RunUpdate wait when not told.
  Duration run_limit = std::chrono::minutes(30);
  std::unique_ptr<COrvoFirmwareUpdaterDlg> dialog;
};

}  // namespace orvo::test
