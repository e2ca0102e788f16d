// orvo-window-latency DIR: the desktop window running a whole update of the
// package in DIR in real time (the converter named by ORVO_FTDI_DEVICES), and
// how long the window's event loop keeps events waiting meanwhile. A probe
// every 20 ms posts an event and measures how long it waits to run; the
// worst wait is the window's worst response time during the update.
// Prints: worst_ms mean_ms probes update_s outcome.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "gui/desktop_app.h"
#include "links/posix/real_platform.h"

namespace {

constexpr int kProbeMs = 20;
constexpr int kSettleMs = 1500;        // the converter monitor lists the unit
constexpr int kCheckEveryProbes = 25;  // the log is looked at every 0.5 s
constexpr int kLimitMs = 15 * 60 * 1000;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvo-window-latency DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  orvo::DesktopApp desktop([dir](orvo::Clock& clock, orvo::StopSignal& stop) {
    return std::make_unique<orvo::posix::RealPlatform>(clock, stop, dir, "orvo-updater");
  });
  orvo::MainWindow& window = desktop.window();
  desktop.Start();

  qint64 worst = 0;
  qint64 total = 0;
  long probes = 0;
  bool measuring = false;
  QElapsedTimer update;
  std::string outcome = "timed-out";

  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, &window, [&] {
    if (!measuring) return;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QTimer::singleShot(0, &window, [&, since] {
      const qint64 waited = since->elapsed();
      worst = std::max(worst, waited);
      total += waited;
      ++probes;
      if (probes % kCheckEveryProbes != 0) return;
      const QString log = window.logBox()->toPlainText();
      const bool done = log.contains("Update Complete!");
      if (done || log.contains("Aborted") || log.contains("Error")) {
        outcome = done ? "succeeded" : "failed";
        measuring = false;
        QApplication::quit();
      }
    });
  });
  probe.start(kProbeMs);

  QTimer::singleShot(kSettleMs, &window, [&] {
    measuring = true;
    update.start();
    window.startButton()->click();
  });
  QTimer::singleShot(kLimitMs, &app, [] { QApplication::quit(); });
  QApplication::exec();
  const double seconds = update.isValid() ? update.elapsed() / 1000.0 : 0.0;
  std::printf("%lld %.2f %ld %.2f %s\n", static_cast<long long>(worst),
              probes ? static_cast<double>(total) / static_cast<double>(probes) : 0.0, probes,
              seconds, outcome.c_str());
  // Let the session close the link and end its thread as a closed window does.
  window.close();
  return outcome == "succeeded" ? 0 : 1;
}
