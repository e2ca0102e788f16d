#pragma once

#include <filesystem>
#include <memory>

#include "gui/engine_thread.h"
#include "gui/main_window.h"
#include "gui/qt_view.h"
#include "runlog/recording_view.h"
#include "runlog/run_log.h"

namespace orvo {

// The desktop program: the main window on the GUI thread, the session on
// the engine thread, and the view between them.
class DesktopApp {
 public:
  // `run_log`, when given, receives the run's log (the window offers to copy
  // it and to open its folder).
  explicit DesktopApp(const EngineThread::PlatformFactory& make_platform,
                      const EngineThread::ClockFactory& make_clock = &EngineThread::MakeRealClock,
                      std::unique_ptr<RunLog> run_log = nullptr);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Shows the window and starts the session.
  void Start();
  // The package the next "Start" reads (before or after Start()).
  void UsePackage(const std::filesystem::path& package);

  MainWindow& window() { return window_; }
  EngineThread& engine() { return engine_; }
  QtView& view() { return view_; }

 private:
  MainWindow window_;
  EngineThread engine_;
  QtView view_;
  std::unique_ptr<RunLog> run_log_;
  RecordingView recording_;
};

}  // namespace orvo
