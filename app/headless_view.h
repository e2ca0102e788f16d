#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/view.h"

namespace orvo {

// A View that records every call, for tests and for front ends that draw
// nothing themselves. Boxes are answered from a queue of scripted answers.
class HeadlessView : public View {
 public:
  struct Event {
    std::string kind;  // "log", "range", "progress", "label", "start", "window", "box",
                       // "dialog-open", "dialog-update", "dialog-end"
    std::string text;
    int value = 0;
  };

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

  // Answers for the next Yes/No boxes, oldest first; Yes/No boxes beyond the
  // script are answered No.
  void ScriptAnswer(BoxAnswer answer) { answers_.push_back(answer); }

  std::string log;  // the log as last shown
  int progress_low = 0, progress_high = 0, progress = 0;
  std::vector<int> progress_history;
  std::string label = "Processing Address: 0000";
  bool start_enabled = true;
  bool window_shown = true;
  std::vector<MessageBoxRequest> boxes;
  std::optional<DialogId> open_dialog;
  DialogSnapshot dialog;
  std::vector<Event> events;

 private:
  std::deque<BoxAnswer> answers_;
};

}  // namespace orvo
