#pragma once

#include <functional>
#include <string>

#include "app/view.h"
#include "base/outcome.h"
#include "cli/console_output.h"
#include "cli/port_choice.h"

namespace orvo {

// The terminal's projection of the session: log lines on stdout as they are
// appended, message boxes on stderr as "Caption: text", a progress bar with
// the address label on stderr when it is a terminal, or one JSON object per
// event on stdout. The texts go through `console`, which never waits for
// their reader. Control characters in the session's texts (a package's
// values among them) are shown escaped, never sent to the terminal.
class CliView : public View {
 public:
  CliView(ConsoleOutput& console, bool json, bool progress_bar, std::string app_name);

  void ShowLog(std::string_view whole_log) override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  void SetAddressLabel(std::string_view text) override;
  void EnableStart(bool) override {}
  void ShowMainWindow(bool) override {}
  BoxAnswer ShowMessageBox(const MessageBoxRequest& box) override;
  void OpenDialog(DialogId dialog) override;
  void UpdateDialog(DialogId dialog, const DialogSnapshot& snapshot) override;
  void EndDialog(DialogId dialog, int result) override;

  void ReportOutcome(Outcome outcome, std::string_view detail);
  // The answer given to Yes/No boxes (from a command-line option).
  void set_yes(bool yes) { yes_ = yes; }
  // Who answers the COM-port selection dialog.
  void set_port_chooser(PortChooser* chooser) { chooser_ = chooser; }
  // Called with every dialog snapshot, on the engine loop: the command line
  // makes its choices there.
  void set_dialog_watch(std::function<void(DialogId, const DialogSnapshot&)> watch) {
    dialog_watch_ = std::move(watch);
  }

 private:
  void PrintLogText(std::string_view text);
  void DrawBar();
  void ClearBar();

  ConsoleOutput& console_;
  bool json_;
  bool bar_;
  bool bar_drawn_ = false;
  bool yes_ = false;
  PortChooser* chooser_ = nullptr;
  std::function<void(DialogId, const DialogSnapshot&)> dialog_watch_;
  std::string app_name_;
  std::string shown_log_;
  int low_ = 0, high_ = 100, pos_ = 0;
  std::string label_ = "Processing Address: 0000";
};

}  // namespace orvo
