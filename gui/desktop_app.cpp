#include "gui/desktop_app.h"

#include <QMetaObject>

namespace orvo {

DesktopApp::DesktopApp(const EngineThread::PlatformFactory& make_platform,
                       const EngineThread::ClockFactory& make_clock)
    : engine_(make_platform, make_clock), view_(window_, engine_.stop()) {
  QObject::connect(&window_, &MainWindow::startClicked, &window_, [this] { engine_.PostStart(); });
  QObject::connect(&window_, &MainWindow::cancelClicked, &window_,
                   [this] { engine_.RequestCancel(); });
  QObject::connect(&window_, &MainWindow::dialogAction, &window_,
                   [this](DialogId id, DialogAction action, int index) {
                     engine_.PostDialogAction(id, action, index);
                   });
}

DesktopApp::~DesktopApp() {
  // The engine must be gone before the view and the window it draws on.
  engine_.RequestCancel();
  engine_.Join();
}

void DesktopApp::Start() {
  window_.show();
  engine_.Start(view_, [this] {
    QMetaObject::invokeMethod(
        &window_, [this] { window_.SessionEnded(); }, Qt::QueuedConnection);
  });
}

}  // namespace orvo
