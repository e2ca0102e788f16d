// orvo-window-latency DIR: the desktop window runs a whole update of the
// package in DIR in real time on this system's backends (the converter named
// by ORVO_FTDI_DEVICES), and measures how late the window's event loop is
// meanwhile. A precise 10 ms timer on the GUI thread notes, at every firing,
// how much later than due it fired, and posts an event whose wait in the
// queue is noted too. The larger of the two is the window's response time at
// that moment.
//
// The session starts as the desktop program starts it: DesktopApp::Start()
// runs OnInitDialog on the engine thread, whose start-up boxes (a system
// without some backends shows them) hold that thread until they are
// answered on the GUI thread. "Start" is clicked only once the engine answers
// a posted question (it is past its start-up and its loop runs) and the
// converter monitor has settled.
//
// ORVO_FAST=1 checks the window's "Fast pacing" entry before "Start", as a
// user would for a reply-driven update.
//
// Prints one line:
//   worst_ms p99_ms mean_ms samples update_s outcome
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gui/desktop_app.h"
#include "system/system_backends.h"

namespace {

constexpr int kProbeMs = 10;
constexpr int kEngineQuestionMs = 100;    // how often the engine is asked
constexpr int kSettleMs = 1000;           // at least this long before "Start"
constexpr int kLimitMs = 15 * 60 * 1000;  // the whole run

// The message box that is up, or null.
QMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box && box->isVisible()) return box;
  }
  return nullptr;
}

// What the GUI thread last learnt from the engine thread.
struct EngineState {
  std::atomic<bool> in_flight{false};
  std::atomic<bool> answered{false};
  std::atomic<bool> settled{false};
  std::atomic<bool> ended{false};
  std::atomic<int> outcome{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvo-window-latency DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Before the app: the engine thread may still answer a posted question
  // until the app's end joins it.
  EngineState state;
  orvo::DesktopApp desktop([dir](orvo::EngineLoop& loop, orvo::StopSignal& stop) {
    return std::make_unique<orvo::RealPlatform>(loop, stop, dir, "orvo-updater");
  });
  orvo::MainWindow& window = desktop.window();
  orvo::EngineThread& engine = desktop.engine();
  const char* fast = std::getenv("ORVO_FAST");
  window.fastPacingAction()->setChecked(fast && std::string_view(fast) == "1");
  desktop.Start();

  std::vector<qint64> lateness_us;
  lateness_us.reserve(200000);
  bool measuring = false;
  bool started = false;
  int boxes_answered = 0;
  QElapsedTimer since_launch;
  since_launch.start();
  QElapsedTimer update;
  QElapsedTimer last_fire;

  // Asks the engine, without blocking the GUI thread, whether the converter
  // monitor has settled and whether the update has ended.
  QTimer question;
  QObject::connect(&question, &QTimer::timeout, &window, [&] {
    if (QMessageBox* box = OpenBox()) {
      // A start-up box (or one of the update's) holds the engine until it
      // is answered: answer it as a user would, with its default button.
      if (QAbstractButton* button = box->defaultButton()) {
        button->click();
        ++boxes_answered;
      }
      return;
    }
    if (engine.finished()) {
      // The session has ended and its thread is gone: what it left is safe
      // to read here, and no posted question would be answered any more.
      state.outcome = static_cast<int>(engine.session().outcome());
      state.ended = true;
      measuring = false;
      QApplication::quit();
      return;
    }
    if (state.in_flight.exchange(true)) return;
    engine.Post([&engine, &state] {
      const orvo::COrvoFirmwareUpdaterDlg& session = engine.session();
      state.settled = session.m_links.m_nDeviceScans == 0;
      state.outcome = static_cast<int>(session.outcome());
      state.ended = orvo::IsFinal(session.outcome()) || session.ended();
      state.answered = true;
      state.in_flight = false;
    });
    if (!started && state.answered && state.settled && since_launch.elapsed() >= kSettleMs) {
      started = true;
      measuring = true;
      update.start();
      last_fire.start();
      window.startButton()->click();
    } else if (started && state.ended) {
      measuring = false;
      QApplication::quit();
    }
  });
  question.start(kEngineQuestionMs);

  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, &window, [&] {
    if (!measuring) return;
    const qint64 gap_us = last_fire.nsecsElapsed() / 1000;
    last_fire.restart();
    lateness_us.push_back(std::max<qint64>(0, gap_us - kProbeMs * 1000));
    auto posted = std::make_shared<QElapsedTimer>();
    posted->start();
    QMetaObject::invokeMethod(
        &window,
        [&, posted] {
          if (measuring) lateness_us.push_back(posted->nsecsElapsed() / 1000);
        },
        Qt::QueuedConnection);
  });
  probe.start(kProbeMs);

  QTimer::singleShot(kLimitMs, &app, [] { QApplication::quit(); });
  QApplication::exec();

  const double seconds = update.isValid() ? static_cast<double>(update.elapsed()) / 1000.0 : 0.0;
  std::string outcome = "timed-out";
  if (!started) {
    outcome = engine.finished() ? "session-ended-before-start" : "not-started";
  } else if (state.ended) {
    outcome = std::string(orvo::OutcomeName(static_cast<orvo::Outcome>(state.outcome.load())));
  }
  std::sort(lateness_us.begin(), lateness_us.end());
  const std::size_t n = lateness_us.size();
  double mean = 0;
  for (qint64 v : lateness_us) mean += static_cast<double>(v);
  if (n) mean /= static_cast<double>(n);
  const double worst = n ? static_cast<double>(lateness_us.back()) / 1000.0 : 0.0;
  const double p99 = n ? static_cast<double>(lateness_us[(n - 1) * 99 / 100]) / 1000.0 : 0.0;
  std::printf("%.2f %.2f %.3f %zu %.2f %s\n", worst, p99, mean / 1000.0, n, seconds,
              outcome.c_str());
  std::fprintf(stderr, "orvo-window-latency: %s pacing, %d box(es) answered; the log ends:\n%s\n",
               window.pacing() == orvo::Pacing::kFast ? "fast" : "exact", boxes_answered,
               window.logBox()->toPlainText().right(300).toStdString().c_str());
  // ~DesktopApp cancels the session and joins its thread, as a closed window does.
  return outcome == "succeeded" ? 0 : 1;
}
