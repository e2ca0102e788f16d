#pragma once

#include <functional>
#include <string>

#include "app/view.h"
#include "cli/live_summary.h"
#include "cli/port_choice.h"

namespace orvo {

// What one unit's session shows, projected onto its row of the live
// summary: the log's new lines, the percentage and the phase (from the
// lines that mark a step, and from the outcome). Boxes are
// answered as the single run answers them (Yes with --yes, else No), the
// COM-port dialog by the chooser bound to the unit's port.
class UnitView final : public View {
 public:
  UnitView(LiveSummary& summary, int row, bool yes, std::string app_name)
      : summary_(summary), row_(row), yes_(yes), app_name_(std::move(app_name)) {}

  void set_port_chooser(PortChooser* chooser) { chooser_ = chooser; }
  // Called with every dialog snapshot, on the engine loop.
  void set_dialog_watch(std::function<void(DialogId, const DialogSnapshot&)> watch) {
    dialog_watch_ = std::move(watch);
  }

  void ShowLog(std::string_view whole_log) override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  void SetAddressLabel(std::string_view) override {}
  void EnableStart(bool) override {}
  void ShowMainWindow(bool) override {}
  BoxAnswer ShowMessageBox(const MessageBoxRequest& box) override;
  void OpenDialog(DialogId) override {}
  void UpdateDialog(DialogId dialog, const DialogSnapshot& snapshot) override;
  void EndDialog(DialogId dialog, int result) override;
  void ShowOutcome(Outcome outcome) override;

 private:
  void ShowPercent();
  void ShowPhaseAfter(std::string_view line);

  LiveSummary& summary_;
  int row_;
  bool yes_;
  std::string app_name_;
  PortChooser* chooser_ = nullptr;
  std::function<void(DialogId, const DialogSnapshot&)> dialog_watch_;
  std::string shown_log_;
  std::string partial_;  // the log's last line while it has no end yet
  int low_ = 0, high_ = 100, pos_ = 0;
  bool ended_ = false;  // the outcome is final
};

}  // namespace orvo
