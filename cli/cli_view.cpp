#include "cli/cli_view.h"

#include "base/format.h"
#include "base/printable_text.h"
#include "cli/json.h"

namespace orvo {

CliView::CliView(ConsoleOutput& console, bool json, bool progress_bar, std::string app_name)
    : console_(console), json_(json), bar_(progress_bar && !json), app_name_(app_name) {}

void CliView::ShowLog(std::string_view whole_log) {
  // The log is only ever appended to, or emptied by "Start".
  if (whole_log.size() < shown_log_.size() || !whole_log.starts_with(shown_log_)) {
    shown_log_.clear();
  }
  std::string_view added = whole_log.substr(shown_log_.size());
  shown_log_ = whole_log;
  if (added.empty()) return;
  if (json_) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"log\",\"text\":%s}\n", JsonString(added).c_str()));
  } else {
    ClearBar();
    PrintLogText(EscapeControls(added));
    DrawBar();
  }
}

void CliView::PrintLogText(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i] == '\r' ? '\n' : text[i];
  }
  console_.Write(ConsoleStream::kOut, plain);
}

void CliView::SetProgressRange(int low, int high) {
  low_ = low;
  high_ = high;
}

void CliView::SetProgressPos(int pos) {
  pos_ = pos;
  if (json_) {
    console_.Write(ConsoleStream::kOut, Format("{\"event\":\"progress\",\"value\":%d}\n", pos),
                   ConsoleKind::kProgress);
  } else {
    DrawBar();
  }
}

void CliView::SetAddressLabel(std::string_view text) {
  label_ = text;
  if (json_) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"label\",\"text\":%s}\n", JsonString(text).c_str()),
                   ConsoleKind::kProgress);
  } else {
    DrawBar();
  }
}

BoxAnswer CliView::ShowMessageBox(const MessageBoxRequest& box) {
  std::string caption = box.caption.empty() ? app_name_ : box.caption;
  BoxAnswer answer = BoxAnswer::kOk;
  if (box.buttons == BoxButtons::kYesNo) answer = yes_ ? BoxAnswer::kYes : BoxAnswer::kNo;
  if (json_) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"box\",\"caption\":%s,\"text\":%s,\"answer\":%s}\n",
                          JsonString(caption).c_str(), JsonString(box.text).c_str(),
                          answer == BoxAnswer::kYes  ? "\"yes\""
                          : answer == BoxAnswer::kNo ? "\"no\""
                                                     : "\"ok\""));
  } else {
    ClearBar();
    console_.Write(ConsoleStream::kErr,
                   EscapeControls(caption) + ": " + EscapeControls(box.text) + "\n");
    DrawBar();
  }
  return answer;
}

void CliView::OpenDialog(DialogId dialog) {
  if (json_ && dialog == DialogId::kComPort) {
    console_.Write(ConsoleStream::kOut, "{\"event\":\"dialog-open\",\"dialog\":\"comport\"}\n");
  }
}

void CliView::UpdateDialog(DialogId dialog, const DialogSnapshot& snapshot) {
  if (dialog_watch_) dialog_watch_(dialog, snapshot);
  if (dialog != DialogId::kComPort) return;
  if (json_) {
    std::string entries;
    for (const auto& entry : snapshot.entries) {
      entries += (entries.empty() ? "" : ",") + JsonString(entry);
    }
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"dialog-list\",\"dialog\":\"comport\",\"entries\":[%s]}\n",
                          entries.c_str()));
  }
  ClearBar();
  if (chooser_) chooser_->OnList(snapshot.entries);
}

void CliView::EndDialog(DialogId dialog, int result) {
  if (dialog != DialogId::kComPort) return;
  if (chooser_) chooser_->OnClosed();
  if (json_) {
    console_.Write(
        ConsoleStream::kOut,
        Format("{\"event\":\"dialog-end\",\"dialog\":\"comport\",\"result\":%d}\n", result));
  }
}

void CliView::ReportOutcome(Outcome outcome, std::string_view detail) {
  ClearBar();
  if (json_) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"outcome\",\"outcome\":%s,\"detail\":%s}\n",
                          JsonString(OutcomeName(outcome)).c_str(), JsonString(detail).c_str()));
  }
}

void CliView::DrawBar() {
  if (!bar_) return;
  constexpr int kWidth = 30;
  int span = high_ > low_ ? high_ - low_ : 1;
  int filled = (pos_ - low_) * kWidth / span;
  if (filled < 0) filled = 0;
  if (filled > kWidth) filled = kWidth;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  console_.Write(
      ConsoleStream::kErr,
      Format("\r[%s] %3d%%  %s\x1b[K", bar.c_str(), pos_, EscapeControls(label_).c_str()),
      ConsoleKind::kProgress);
  bar_drawn_ = true;
}

void CliView::ClearBar() {
  if (!bar_drawn_) return;
  console_.Write(ConsoleStream::kErr, "\r\x1b[K");
  bar_drawn_ = false;
}

}  // namespace orvo
