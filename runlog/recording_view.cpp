#include "runlog/recording_view.h"

#include "base/format.h"
#include "package/bounded_file.h"
#include "runlog/runlog_messages.h"
#include "runlog/sha256.h"

namespace orvo {
namespace {

// Box texts keep their line breaks, indented under the box's first line.
std::string Indented(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

std::string_view DialogName(DialogId dialog) {
  return dialog == DialogId::kComPort ? runlog_msg::kComPortDialog : runlog_msg::kEthernetDialog;
}

}  // namespace

RecordingView::RecordingView(View& inner, RunLog* log, std::string_view program,
                             std::string_view version,
                             std::chrono::system_clock::time_point started)
    : inner_(inner), log_(log) {
  Write(Format(runlog_msg::kProgram, std::string(program).c_str(), std::string(version).c_str()));
  Write(Format(runlog_msg::kStarted, TextStamp(started).c_str()));
}

void RecordingView::Write(std::string_view text) {
  if (log_) log_->Write(text);
}

void RecordingView::Refresh() {
  if (!facts_ || !log_) return;
  RunFacts facts = facts_();
  if (ended_as_) facts.outcome = *ended_as_;
  for (const std::string& secret : facts.secrets) log_->AddSecret(secret);
  if (!facts.link.empty() && facts.link != link_) {
    link_ = facts.link;
    Write(Format(runlog_msg::kLink, link_.c_str()));
  }
  if (facts.outcome != outcome_) {
    outcome_ = facts.outcome;
    if (IsFinal(outcome_)) {
      Write(Format(runlog_msg::kOutcome, std::string(OutcomeName(outcome_)).c_str()));
      log_->SetOutcome(outcome_);
    }
  }
}

void RecordingView::BeginRun() {
  link_.clear();
  Write(runlog_msg::kStartPressed);
  if (!facts_) return;
  const std::filesystem::path package = facts_().package;
  const std::string name = package.string();
  // Only a regular file within the package bound is hashed: a FIFO or a
  // link to an endless device must not hold the engine thread.
  const BoundedRead read = ReadBoundedFile(package);
  if (read.status == FileReadStatus::kOk) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.bytes.data());
    const std::string hash = Sha256Hex(std::span<const std::uint8_t>(bytes, read.bytes.size()));
    Write(Format(runlog_msg::kPackage, name.c_str(), hash.c_str()));
  } else {
    Write(Format(runlog_msg::kPackageUnreadable, name.c_str()));
  }
}

void RecordingView::ShowLog(std::string_view whole_log) {
  Refresh();
  // The log only grows, except when "Start" empties it (after the first
  // showing, which is the dialog's initialisation).
  if (whole_log.empty() && log_seen_) {
    BeginRun();
  } else if (whole_log.starts_with(shown_)) {
    Write(whole_log.substr(shown_.size()));
  } else {
    Write(whole_log);
  }
  log_seen_ = true;
  shown_ = whole_log;
  inner_.ShowLog(whole_log);
}

void RecordingView::SetProgressRange(int low, int high) {
  inner_.SetProgressRange(low, high);
}

void RecordingView::SetProgressPos(int pos) {
  inner_.SetProgressPos(pos);
}

void RecordingView::SetAddressLabel(std::string_view text) {
  inner_.SetAddressLabel(text);
}

void RecordingView::EnableStart(bool enabled) {
  Refresh();
  inner_.EnableStart(enabled);
}

void RecordingView::ShowMainWindow(bool shown) {
  inner_.ShowMainWindow(shown);
}

BoxAnswer RecordingView::ShowMessageBox(const MessageBoxRequest& box) {
  Refresh();
  Write(Format(runlog_msg::kBox, box.caption.c_str(), Indented(box.text).c_str()));
  const BoxAnswer answer = inner_.ShowMessageBox(box);
  if (box.buttons == BoxButtons::kYesNo) {
    Write(answer == BoxAnswer::kYes ? runlog_msg::kAnswerYes : runlog_msg::kAnswerNo);
  }
  return answer;
}

void RecordingView::OpenDialog(DialogId dialog) {
  Refresh();
  Write(Format(runlog_msg::kDialogOpened, std::string(DialogName(dialog)).c_str()));
  inner_.OpenDialog(dialog);
}

void RecordingView::UpdateDialog(DialogId dialog, const DialogSnapshot& snapshot) {
  inner_.UpdateDialog(dialog, snapshot);
}

void RecordingView::EndDialog(DialogId dialog, int result) {
  Refresh();
  Write(Format(runlog_msg::kDialogEnded, std::string(DialogName(dialog)).c_str(),
               result == kIdOk ? "OK" : "Cancel"));
  inner_.EndDialog(dialog, result);
}

void RecordingView::ShowOutcome(Outcome outcome) {
  Refresh();
  inner_.ShowOutcome(outcome);
}

void RecordingView::Finish(std::string_view detail) {
  Refresh();
  if (!detail.empty()) Write(Format(runlog_msg::kDetail, std::string(detail).c_str()));
  Write(Format(runlog_msg::kEnded, std::string(OutcomeName(outcome_)).c_str()));
  if (log_) log_->SetOutcome(outcome_);
}

}  // namespace orvo
