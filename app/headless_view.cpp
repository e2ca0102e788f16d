#include "app/headless_view.h"

namespace orvo {

void HeadlessView::ShowLog(std::string_view whole_log) {
  log = whole_log;
  events.push_back({"log", log, 0});
}

void HeadlessView::SetProgressRange(int low, int high) {
  progress_low = low;
  progress_high = high;
  events.push_back({"range", {}, high});
}

void HeadlessView::SetProgressPos(int pos) {
  progress = pos;
  progress_history.push_back(pos);
  events.push_back({"progress", {}, pos});
}

void HeadlessView::SetAddressLabel(std::string_view text) {
  label = text;
  events.push_back({"label", label, 0});
}

void HeadlessView::EnableStart(bool enabled) {
  start_enabled = enabled;
  events.push_back({"start", {}, enabled ? 1 : 0});
}

void HeadlessView::ShowMainWindow(bool shown) {
  window_shown = shown;
  events.push_back({"window", {}, shown ? 1 : 0});
}

BoxAnswer HeadlessView::ShowMessageBox(const MessageBoxRequest& box) {
  boxes.push_back(box);
  events.push_back({"box", box.caption + ": " + box.text, 0});
  if (box.buttons == BoxButtons::kOk) return BoxAnswer::kOk;
  if (answers_.empty()) return BoxAnswer::kNo;
  BoxAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void HeadlessView::OpenDialog(DialogId dialog_id) {
  open_dialog = dialog_id;
  events.push_back({"dialog-open", {}, static_cast<int>(dialog_id)});
}

void HeadlessView::UpdateDialog(DialogId dialog_id, const DialogSnapshot& snapshot) {
  dialog = snapshot;
  events.push_back({"dialog-update", snapshot.status_text, static_cast<int>(dialog_id)});
}

void HeadlessView::EndDialog(DialogId dialog_id, int result) {
  open_dialog.reset();
  events.push_back({"dialog-end", {}, static_cast<int>(dialog_id) * 100 + result});
}

}  // namespace orvo
