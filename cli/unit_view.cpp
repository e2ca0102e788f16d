#include "cli/unit_view.h"

#include "cli/unit_phase.h"

namespace orvo {

void UnitView::ShowLog(std::string_view whole_log) {
  // The log is only ever appended to, or emptied by "Start".
  if (whole_log.size() < shown_log_.size() || !whole_log.starts_with(shown_log_)) {
    shown_log_.clear();
    partial_.clear();
  }
  std::string_view added = whole_log.substr(shown_log_.size());
  shown_log_ = whole_log;
  for (char c : added) {
    if (c == '\r' || c == '\n') {
      if (!partial_.empty()) {
        summary_.LogLine(row_, partial_);
        ShowPhaseAfter(partial_);
      }
      partial_.clear();
    } else {
      partial_ += c;
    }
  }
}

void UnitView::ShowPhaseAfter(std::string_view line) {
  // Lines after the outcome (a device that leaves the bus) change no phase.
  if (ended_) return;
  if (const auto phase = PhaseAfterLogLine(line)) summary_.Phase(row_, *phase);
}

void UnitView::SetProgressRange(int low, int high) {
  low_ = low;
  high_ = high;
  ShowPercent();
}

void UnitView::SetProgressPos(int pos) {
  pos_ = pos;
  ShowPercent();
}

void UnitView::ShowPercent() {
  const long span = high_ > low_ ? static_cast<long>(high_) - low_ : 1;
  long percent = (static_cast<long>(pos_) - low_) * 100 / span;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  summary_.Progress(row_, static_cast<int>(percent));
}

BoxAnswer UnitView::ShowMessageBox(const MessageBoxRequest& box) {
  BoxAnswer answer = BoxAnswer::kOk;
  if (box.buttons == BoxButtons::kYesNo) answer = yes_ ? BoxAnswer::kYes : BoxAnswer::kNo;
  summary_.Box(row_, box.caption.empty() ? app_name_ : box.caption, box.text,
               answer == BoxAnswer::kYes  ? "yes"
               : answer == BoxAnswer::kNo ? "no"
                                          : "ok");
  return answer;
}

void UnitView::UpdateDialog(DialogId dialog, const DialogSnapshot& snapshot) {
  if (dialog_watch_) dialog_watch_(dialog, snapshot);
  if (dialog == DialogId::kComPort && chooser_) chooser_->OnList(snapshot.entries);
}

void UnitView::EndDialog(DialogId dialog, int /*result*/) {
  if (dialog == DialogId::kComPort && chooser_) chooser_->OnClosed();
}

void UnitView::ShowOutcome(Outcome outcome) {
  ended_ = IsFinal(outcome);
  summary_.Phase(row_, PhaseOfOutcome(outcome));
}

}  // namespace orvo
