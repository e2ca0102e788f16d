#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "app/view.h"
#include "base/stop_signal.h"

namespace orvo {

class MainWindow;

// The session's View on the engine thread. Every call is posted to the GUI
// thread and returns at once, except a message box, which waits for the
// user's answer. A stop request ends that wait at once, so "Cancel" and
// closing the window never wait for a box that nobody will answer.
class QtView final : public View {
 public:
  // Each wait for an answer is bounded; the wait is renewed until an answer
  // or a stop request comes.
  static constexpr std::chrono::seconds kBoxWaitSlice{1};

  QtView(MainWindow& window, StopSignal& stop);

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

 private:
  void PostLog();

  MainWindow& window_;
  StopSignal& stop_;
  // Log refreshes are coalesced: only the newest whole log is drawn.
  std::mutex log_mutex_;
  std::string pending_log_;
  bool log_posted_ = false;
};

}  // namespace orvo
