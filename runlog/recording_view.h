#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/view.h"
#include "base/outcome.h"
#include "runlog/run_log.h"

namespace orvo {

// What the log needs from the session besides what it shows.
struct RunFacts {
  std::filesystem::path package;     // the package file "Start" reads, in full
  std::string link;                  // empty until a link is chosen
  std::vector<std::string> secrets;  // texts that must never reach the file
  Outcome outcome = Outcome::kIdle;
};

// A View in front of the front end's own: it passes every call on and
// writes what the user saw (log lines, boxes, dialogs), the package's hash
// at each "Start", the link and the outcome to the run's log file. It runs
// on the engine loop, like every View call, so it may read the session.
class RecordingView final : public View {
 public:
  // `log` may be null: then nothing is written.
  RecordingView(View& inner, RunLog* log, std::string_view program, std::string_view version,
                std::chrono::system_clock::time_point started);

  // Reads the session's facts on the engine loop; set before the session starts.
  void set_facts(std::function<RunFacts()> facts) { facts_ = std::move(facts); }
  // The run's outcome from now on, in place of the session's: a run that
  // reached its time limit is "timedout" whatever its cancelled session says.
  void set_ended_as(Outcome outcome) { ended_as_ = outcome; }
  // The program ends: the last facts and the outcome are written.
  void Finish(std::string_view detail = {});

  void ShowLog(std::string_view whole_log) override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  void SetAddressLabel(std::string_view text) override;
  void EnableStart(bool enabled) override;
  void ShowMainWindow(bool shown) override;
  BoxAnswer ShowMessageBox(const MessageBoxRequest& box) override;
  void OpenDialog(DialogId dialog) override;
  void UpdateDialog(DialogId dialog, const DialogSnapshot& snapshot) override;
  void EndDialog(DialogId dialog, int result) override;
  void ShowOutcome(Outcome outcome) override;

 private:
  void Refresh();
  void BeginRun();
  void Write(std::string_view text);

  View& inner_;
  RunLog* log_;
  std::function<RunFacts()> facts_;
  std::string shown_;
  bool log_seen_ = false;
  std::string link_;
  Outcome outcome_ = Outcome::kIdle;
  std::optional<Outcome> ended_as_;
};

}  // namespace orvo
