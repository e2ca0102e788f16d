#include "gui/desktop_app.h"

#include <QMetaObject>

#include "runlog/session_facts.h"

namespace orvo {

DesktopApp::DesktopApp(const EngineThread::PlatformFactory& make_platform,
                       const EngineThread::ClockFactory& make_clock,
                       std::unique_ptr<RunLog> run_log)
    : engine_(make_platform, make_clock),
      view_(window_, engine_.stop()),
      run_log_(std::move(run_log)),
      recording_(view_, run_log_.get(), "orvo-updater", ORVO_VERSION,
                 std::chrono::system_clock::now()) {
  // The session exists before its thread starts, and the facts are read on
  // that thread only.
  recording_.set_facts([this] { return RunFactsOf(engine_.session()); });
  if (run_log_) window_.SetLogFile([log = run_log_.get()] { return log->path(); });
  QObject::connect(&window_, &MainWindow::startClicked, &window_,
                   [this] { engine_.PostStart(window_.pacing()); });
  QObject::connect(&window_, &MainWindow::cancelClicked, &window_,
                   [this] { engine_.RequestCancel(); });
  QObject::connect(&window_, &MainWindow::dialogAction, &window_,
                   [this](DialogId id, DialogAction action, int index) {
                     engine_.PostDialogAction(id, action, index);
                   });
  QObject::connect(&window_, &MainWindow::packageChosen, &window_,
                   [this](const QString& file) { UsePackage(file.toStdString()); });
}

void DesktopApp::UsePackage(const std::filesystem::path& package) {
  // Posted: the session is made, and read, on the engine thread only.
  engine_.Post([this, package] { engine_.session().UsePackage(package); });
}

DesktopApp::~DesktopApp() {
  // The engine must be gone before the view and the window it draws on.
  engine_.RequestCancel();
  engine_.Join();
}

void DesktopApp::Start() {
  window_.show();
  engine_.Start(recording_, [this] {
    recording_.Finish();
    QMetaObject::invokeMethod(
        &window_, [this] { window_.SessionEnded(); }, Qt::QueuedConnection);
  });
}

}  // namespace orvo
