// orvo-updater: the desktop program. Its one argument is the package file
// (a file manager opening a package passes it); without it the package is
// "zufa.eec" in the working directory.
#include <pthread.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "gui/app_icon.h"
#include "gui/desktop_app.h"
#include "runlog/run_log.h"
#include "runlog/system_files.h"
#include "system/system_backends.h"

namespace {

constexpr const char* kApplicationName = "orvo-updater";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (argv[1][0] == '\0' || argv[1][0] == '-'))) {
    std::fprintf(stderr, "Usage: %s [PACKAGE]\n", kApplicationName);
    return 2;
  }
  // SIGINT and SIGTERM close the window as its close box does: the blocked
  // step returns and the session ends through "Cancel". Blocked here, before
  // any thread starts, so that only the waiting thread below takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A closed stderr fails a write instead of ending the program mid-update.
  std::signal(SIGPIPE, SIG_IGN);

  // Only the program's name reaches Qt: Qt's own arguments are not read.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  QApplication::setWindowIcon(orvo::AppIcon());
  QApplication::setQuitOnLastWindowClosed(false);

  // Every run keeps its log in the state folder; without one it still runs.
  std::string log_error;
  auto run_log = orvo::RunLog::CreateIn(orvo::LogDirectory(), kApplicationName,
                                        std::chrono::system_clock::now(), log_error);
  if (!run_log) std::fprintf(stderr, "%s: warning: %s\n", kApplicationName, log_error.c_str());
  if (run_log) {
    run_log->set_write_error_report([](const std::string& what) {
      std::fprintf(stderr, "%s: %s\n", kApplicationName, what.c_str());
    });
  }

  orvo::DesktopApp desktop(
      [](orvo::EngineLoop& loop, orvo::StopSignal& stop) {
        std::error_code ec;
        return std::make_unique<orvo::RealPlatform>(loop, stop, std::filesystem::current_path(ec),
                                                    kApplicationName);
      },
      &orvo::EngineThread::MakeRealClock, std::move(run_log));
  if (argc == 2) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(argv[1], ec);
    desktop.UsePackage(ec ? std::filesystem::path(argv[1]) : full);
  }
  orvo::MainWindow& window = desktop.window();
  window.fastPacing().UseFile(orvo::FastPacingSetting::DefaultFile());
  QObject::connect(&window, &orvo::MainWindow::closed, &app, &QApplication::quit);

  std::atomic<bool> quitting{false};
  std::thread signal_thread([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    if (!quitting) {
      QMetaObject::invokeMethod(
          &window, [&window] { window.close(); }, Qt::QueuedConnection);
    }
  });

  desktop.Start();
  const int status = QApplication::exec();
  quitting = true;
  pthread_kill(signal_thread.native_handle(), SIGTERM);
  signal_thread.join();
  return status;
}
