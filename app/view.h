#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"

namespace orvo {

enum class BoxIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class BoxButtons { kOk, kYesNo };
enum class BoxAnswer { kOk, kYes, kNo };

struct MessageBoxRequest {
  std::string caption;  // empty: the application's name
  std::string text;
  BoxIcon icon = BoxIcon::kNone;
  BoxButtons buttons = BoxButtons::kOk;
};

// Results a modal dialog ends with.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The two modal selection dialogs a path may open while the main window hides.
enum class DialogId { kComPort, kEthernet };

// What a dialog window shows; the session owns the model and sends a fresh
// snapshot whenever it changes.
struct DialogSnapshot {
  std::string status_text;
  std::vector<std::string> entries;
  int selected = -1;
  std::string info_text;
  bool confirm_enabled = false;  // "Confirm Selected TAG" can be pressed
};

// Everything the session shows. The session calls it from the engine loop;
// a front end projects it onto widgets or a terminal. Message boxes block the
// engine until they are answered, so no tick runs while one is up.
class View {
 public:
  virtual ~View() = default;
  // The whole log, always shown scrolled to its end.
  virtual void ShowLog(std::string_view whole_log) = 0;
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgressPos(int pos) = 0;
  virtual void SetAddressLabel(std::string_view text) = 0;
  virtual void EnableStart(bool enabled) = 0;
  virtual void ShowMainWindow(bool shown) = 0;
  virtual BoxAnswer ShowMessageBox(const MessageBoxRequest& box) = 0;
  // Opening returns at once; the dialog's end comes back as an event.
  virtual void OpenDialog(DialogId dialog) = 0;
  virtual void UpdateDialog(DialogId dialog, const DialogSnapshot& snapshot) = 0;
  virtual void EndDialog(DialogId dialog, int result) = 0;
  // The session's outcome, each time it is set. The front ends show it
  // through the log; the run log writes it at once.
  virtual void ShowOutcome(Outcome /*outcome*/) {}
};

}  // namespace orvo
