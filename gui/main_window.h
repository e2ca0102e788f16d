#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/view.h"
#include "gui/about_dialog.h"
#include "gui/dialog_action.h"
#include "gui/fast_pacing_setting.h"
#include "gui/selection_dialog.h"
#include "gui/template_builder.h"

class QAction;
class QUrl;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace orvo {

// The main window of template 102. It draws what the session reports and
// turns the user's clicks into requests; it holds no session state.
class MainWindow : public QDialog {
  Q_OBJECT

 public:
  // How long the window waits for the session to end after "Cancel" before
  // it closes anyway.
  static constexpr int kCloseGraceMs = 3000;
  // The log box shows at least this many lines when the window opens.
  static constexpr int kOpeningLogLines = 10;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // ---- Projection of the session's View calls (GUI thread) ---------------
  void ShowLog(const QString& whole_log);
  void SetProgressRange(int low, int high);
  void SetProgressPos(int pos);
  void SetAddressLabel(const QString& text);
  void EnableStart(bool enabled);
  void ShowMainWindow(bool shown);
  void OpenBox(const MessageBoxRequest& request, std::function<void(BoxAnswer)> on_answer);
  void OpenSelection(DialogId id);
  void UpdateSelection(DialogId id, const DialogSnapshot& snapshot);
  void EndSelection(DialogId id);

  // The session has ended: the window closes for good.
  void SessionEnded();
  // Shows the about box (the system-menu entry's command).
  void ShowAboutBox();
  // The run's log file, asked for each time (its name changes with the
  // outcome); empty when the run has no log file.
  void SetLogFile(std::function<std::filesystem::path()> current_file);
  // Copies the run's log file to the clipboard, or the log box's text
  // when there is no file.
  void CopyLog();
  void OpenLogFolder();
  // Replaces QDesktopServices::openUrl, for tests.
  void SetUrlOpener(std::function<bool(const QUrl&)> opener) { open_url_ = std::move(opener); }
  // "Open package...": asks for a package file and reports it (packageChosen).
  void OpenPackage();
  // Replaces the file chooser of "Open package..." (empty: nothing chosen), for tests.
  void SetPackageChooser(std::function<QString()> chooser) { choose_package_ = std::move(chooser); }

  // The pacing the next "Start" asks for (the "Fast pacing" entry).
  Pacing pacing() const { return fast_pacing_->pacing(); }
  FastPacingSetting& fastPacing() { return *fast_pacing_; }

  // ---- For tests and screenshots -----------------------------------------
  const BuiltDialog& built() const { return built_; }
  QPlainTextEdit* logBox() const { return log_; }
  QProgressBar* progressBar() const { return progress_; }
  QLabel* addressLabel() const { return address_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* cancelButton() const { return cancel_; }
  QAction* aboutAction() const { return about_action_; }
  QAction* copyLogAction() const { return copy_log_action_; }
  QAction* openLogFolderAction() const { return open_log_folder_action_; }
  QAction* fastPacingAction() const { return fast_pacing_->action(); }
  QAction* openPackageAction() const { return open_package_action_; }
  AboutDialog* aboutDialog() const { return about_; }
  SelectionDialog* selection(DialogId id) const;
  bool cancelRequested() const { return cancel_requested_; }

 signals:
  void startClicked();
  // "Cancel", the close box or Esc; emitted once.
  void cancelClicked();
  // The window has closed for good.
  void closed();
  // The user acted in a selection window; `index` is the list entry of
  // "Connect" and of a chosen target.
  void dialogAction(orvo::DialogId id, orvo::DialogAction action, int index);
  // The user chose a package file in "Open package...".
  void packageChosen(const QString& file);

 public slots:
  void reject() override;

 private:
  void RequestCancel();
  void CloseForGood();
  // Lets the window be resized: the log box takes the room, the other
  // controls keep their distance to their edges, and the window opens tall
  // enough for kOpeningLogLines lines of log.
  void MakeResizable();

  BuiltDialog built_;
  QPlainTextEdit* log_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* address_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QAction* about_action_ = nullptr;
  QAction* copy_log_action_ = nullptr;
  QAction* open_log_folder_action_ = nullptr;
  FastPacingSetting* fast_pacing_ = nullptr;
  // The log as last shown; a longer log that starts with it is appended.
  QString shown_log_;
  bool log_edited_ = false;
  bool showing_log_ = false;
  QAction* open_package_action_ = nullptr;
  std::function<QString()> choose_package_;
  std::function<std::filesystem::path()> log_file_;
  std::function<bool(const QUrl&)> open_url_;
  QPointer<AboutDialog> about_;
  std::array<QPointer<SelectionDialog>, 2> selections_;
  bool cancel_requested_ = false;
  bool closing_ = false;
};

}  // namespace orvo
