#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

class COrvoFirmwareUpdaterDlg;
class EngineLoop;

// The list entry that `wanted` names: an entry equal to it, else a decimal
// list index. None when it names no entry.
std::optional<int> FindPortEntry(const std::vector<std::string>& entries, std::string_view wanted);

// Answers the COM-port selection dialog from the command line, as a user's
// clicks would: "Connect" on the entry named by --port, "Try-Later" with
// --try-later, otherwise a question on the terminal, or a refusal when
// there is no terminal to ask on.
class PortChooser {
 public:
  struct Answer {
    enum Kind { kConnect, kTryLater } kind = kTryLater;
    int index = -1;  // kConnect: the list index, -1 for "nothing selected"
  };
  using Post = std::function<void(Answer)>;

  PortChooser(std::optional<std::string> port, bool try_later, bool interactive, std::FILE* in,
              std::FILE* err)
      : port_(std::move(port)),
        try_later_(try_later),
        interactive_(interactive),
        in_(in),
        err_(err) {}

  void set_post(Post post) { post_ = std::move(post); }
  // Waits for a line on the terminal; false when the run is stopped, and the
  // question is then left unanswered.
  void set_input_wait(std::function<bool()> wait) { input_wait_ = std::move(wait); }
  // The dialog's list as shown; the first non-empty one is answered.
  void OnList(const std::vector<std::string>& entries);
  void OnClosed() { answered_ = true; }
  // No choice could be made (no terminal, or --port named no entry).
  bool refused() const { return refused_; }

 private:
  void PrintList(const std::vector<std::string>& entries) const;
  void Ask(const std::vector<std::string>& entries);
  void Send(Answer answer);

  std::optional<std::string> port_;
  bool try_later_;
  bool interactive_;
  std::FILE* in_;
  std::FILE* err_;
  Post post_;
  std::function<bool()> input_wait_;
  bool answered_ = false;
  bool refused_ = false;
};

// Lets `chooser` answer the session's COM-port selection dialog, whichever
// path opened it: its answers reach the dialog as button events on the loop.
void AnswerComportDialog(PortChooser& chooser, EngineLoop& loop, COrvoFirmwareUpdaterDlg& dialog);

}  // namespace orvo
