// The whole desktop program: the session on its engine thread, the window
// on the GUI thread. A step that blocks on the real clock stands in for a
// step blocked on a silent device.
#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>

#include "gui/desktop_app.h"
#include "gui/tests/box_finder.h"
#include "gui/tests/gui_tests.h"
#include "runlog/run_log.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

constexpr Duration kBlockedStep = 5s;
constexpr int kLatencyBoundMs = 100;
constexpr int kPromptCloseMs = 2500;
constexpr int kCancelPauseMs = 300;

// A machine whose socket layer and device discovery start, so that no
// start-up box is shown.
class QuietPlatform : public BasicPlatform {
 public:
  using BasicPlatform::BasicPlatform;
  bool InitSockets() override { return true; }
  bool LoadSetupApi() override { return true; }
};

EngineThread::PlatformFactory Factory(const QTemporaryDir& dir, bool quiet) {
  const std::filesystem::path path = dir.path().toStdString();
  return [path, quiet](EngineLoop& loop, StopSignal& stop) -> std::unique_ptr<Platform> {
    if (quiet) return std::make_unique<QuietPlatform>(loop.clock(), stop, path, "orvo-updater");
    return std::make_unique<BasicPlatform>(loop.clock(), stop, path, "orvo-updater");
  };
}

// Counts the paint and move events a window receives.
class EventCounter : public QObject {
 public:
  std::atomic<int> paints{0};
  std::atomic<int> moves{0};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    if (event->type() == QEvent::Move) ++moves;
    return QObject::eventFilter(watched, event);
  }
};

// A session step that blocks on the real clock.
struct BlockingStep {
  enum State { kQueued, kBlocked, kReturned };
  std::atomic<int> state{kQueued};
  std::atomic<bool> slept_fully{false};

  void PostTo(EngineThread& engine) {
    engine.Post([this, &engine] {
      state = kBlocked;
      slept_fully = engine.clock().Sleep(kBlockedStep);
      state = kReturned;
    });
  }
};

}  // namespace

class DesktopAppTest : public QObject {
  Q_OBJECT

 private slots:
  void startUpShowsTheMissingBackendsInApplicationBoxes() {
    QTemporaryDir dir;
    DesktopApp app(Factory(dir, false));
    app.Start();
    for (const QString& text :
         {QStringLiteral("Socket Init Failed"), QStringLiteral("Load dll failed!")}) {
      QTRY_VERIFY(test::OpenBox() && test::OpenBox()->text() == text);
      QMessageBox* box = test::OpenBox();
      QCOMPARE(box->windowTitle(), QStringLiteral("orvo-updater"));
      QCOMPARE(box->icon(), QMessageBox::NoIcon);
      QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }
    QTRY_VERIFY(!test::OpenBox());
  }

  void startWithoutPackageIsReportedInTheLog() {
    QTemporaryDir dir;
    DesktopApp app(Factory(dir, true));
    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    QTest::mouseClick(app.window().startButton(), Qt::LeftButton);
    QTRY_COMPARE(app.window().logBox()->toPlainText(),
                 QStringLiteral("Cannot open data file!---cannot start!\n"));
    QTRY_VERIFY(!app.window().startButton()->isEnabled());
  }

  void startTakesTheWindowsPacingOnlyWhenTheSessionTakesTheStart_data() {
    QTest::addColumn<bool>("fast");
    QTest::newRow("exact") << false;
    QTest::newRow("fast") << true;
  }

  void startTakesTheWindowsPacingOnlyWhenTheSessionTakesTheStart() {
    QFETCH(bool, fast);
    QTemporaryDir dir;
    DesktopApp app(Factory(dir, true));
    // The session's pacing, read on its own thread.
    const auto session_pacing = [&app]() -> int {
      auto read = std::make_shared<std::atomic<int>>(-1);
      app.engine().Post(
          [&app, read] { *read = static_cast<int>(app.engine().session().m_options.pacing); });
      QElapsedTimer waited;
      waited.start();
      while (read->load() < 0 && waited.elapsed() < kPromptCloseMs) QTest::qWait(10);
      return read->load();
    };
    // The opposite of the wanted pacing first: "Start" must replace it.
    app.engine().Post([&app, fast] {
      app.engine().session().m_options.pacing = fast ? Pacing::kExact : Pacing::kFast;
    });
    app.window().fastPacingAction()->setChecked(fast);
    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    QTest::mouseClick(app.window().startButton(), Qt::LeftButton);
    QTRY_VERIFY(!app.window().startButton()->isEnabled());
    const int wanted = static_cast<int>(fast ? Pacing::kFast : Pacing::kExact);
    QCOMPARE(session_pacing(), wanted);
    // A "Start" the session does not take changes nothing.
    app.window().fastPacingAction()->setChecked(!fast);
    emit app.window().startClicked();
    QCOMPARE(session_pacing(), wanted);
    // Nor does one during an update: an armed path, with "Start" enabled as
    // the converter path leaves it (its steps held, so nothing runs).
    app.engine().Post([&app] {
      COrvoFirmwareUpdaterDlg& session = app.engine().session();
      session.StopStepTimer();
      session.m_bStepping = true;
      session.m_nOutcome = Outcome::kRunning;
      session.m_bStartEnabled = true;
    });
    emit app.window().startClicked();
    QCOMPARE(session_pacing(), wanted);
  }

  void runLogCanBeCopiedAndItsFolderOpened() {
    QTemporaryDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "logs";
    std::string error;
    auto log = RunLog::CreateIn(folder, "orvo-updater", std::chrono::system_clock::now(), error);
    QVERIFY(log);
    const RunLog* run_log = log.get();
    DesktopApp app(Factory(dir, true), &EngineThread::MakeRealClock, std::move(log));
    MainWindow& window = app.window();
    QUrl opened;
    window.SetUrlOpener([&opened](const QUrl& url) {
      opened = url;
      return true;
    });
    // The commands sit in the window's right-click menu, beside the about box.
    QVERIFY(window.actions().contains(window.copyLogAction()));
    QVERIFY(window.actions().contains(window.openLogFolderAction()));
    QCOMPARE(window.contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(window.copyLogAction()->text(), QStringLiteral("Copy log"));
    QCOMPARE(window.openLogFolderAction()->text(), QStringLiteral("Open log folder"));

    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    QTRY_VERIFY(!window.startButton()->isEnabled());
    QTRY_VERIFY(
        QString::fromStdString(run_log->path().filename().string()).endsWith("-refused.log"));

    window.copyLogAction()->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(QStringLiteral("program: orvo-updater ")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("Cannot open data file!---cannot start!\n")),
             qPrintable(copied));
    QVERIFY(copied.contains(QStringLiteral("outcome: refused\n")));

    QVERIFY(window.openLogFolderAction()->isEnabled());
    window.openLogFolderAction()->trigger();
    QCOMPARE(opened, QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  }

  void withoutALogFileCopyTakesTheLogBox() {
    QTemporaryDir dir;
    DesktopApp app(Factory(dir, true));
    MainWindow& window = app.window();
    QVERIFY(!window.openLogFolderAction()->isEnabled());
    window.logBox()->setPlainText(QStringLiteral("seen\n"));
    window.copyLogAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("seen\n"));
  }

  void windowAnswersWhileAStepBlocks() {
    QTemporaryDir dir;
    DesktopApp app(Factory(dir, true));
    MainWindow& window = app.window();
    EventCounter counter;
    window.installEventFilter(&counter);
    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    BlockingStep step;
    step.PostTo(app.engine());
    QTRY_COMPARE(step.state.load(), int(BlockingStep::kBlocked));

    // The GUI thread keeps serving its events: a timer posted now fires at once.
    qint64 worst = 0;
    for (int i = 0; i < 10; ++i) {
      QElapsedTimer since;
      since.start();
      qint64 latency = -1;
      QTimer::singleShot(0, &window, [&] { latency = since.elapsed(); });
      QTRY_VERIFY_WITH_TIMEOUT(latency >= 0, 2000);
      worst = std::max(worst, latency);
    }
    qInfo("worst GUI-thread latency while the step blocks: %lld ms", worst);
    QVERIFY2(worst < kLatencyBoundMs, qPrintable(QStringLiteral("worst %1 ms").arg(worst)));

    // It repaints, moves and takes input.
    const int paints = counter.paints;
    window.update();
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > paints, 2000);
    const int moves = counter.moves;
    window.move(window.pos() + QPoint(20, 10));
    QTRY_VERIFY_WITH_TIMEOUT(counter.moves > moves, 2000);
    window.logBox()->setFocus();
    QTest::keyClicks(window.logBox(), QStringLiteral("abc"));
    QCOMPARE(window.logBox()->toPlainText(), QStringLiteral("abc"));
    // All of it while the step was still blocked.
    QCOMPARE(step.state.load(), int(BlockingStep::kBlocked));

    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(step.state.load(), int(BlockingStep::kReturned), kPromptCloseMs);
    QVERIFY(!step.slept_fully);
  }

  void cancelDuringABlockedStepClosesPromptly_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
  }

  void cancelDuringABlockedStepClosesPromptly() {
    QFETCH(int, how);
    QTemporaryDir dir;
    DesktopApp app(Factory(dir, true));
    MainWindow& window = app.window();
    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    BlockingStep step;
    step.PostTo(app.engine());
    QTRY_COMPARE(step.state.load(), int(BlockingStep::kBlocked));

    QSignalSpy closed(&window, &MainWindow::closed);
    QElapsedTimer since;
    since.start();
    if (how == 0) QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    if (how == 1) QTest::keyClick(&window, Qt::Key_Escape);
    if (how == 2) window.close();
    QVERIFY(window.cancelRequested());
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, MainWindow::kCloseGraceMs + 2000);
    const qint64 took = since.elapsed();

    // The session ended it (not the window's own deadline), after the pause
    // that "Cancel" keeps, and the blocked wait ended through the stop request.
    QVERIFY(app.engine().finished());
    QVERIFY2(took < kPromptCloseMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QVERIFY2(took >= kCancelPauseMs - 10, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(step.state.load(), int(BlockingStep::kReturned));
    QVERIFY(!step.slept_fully);
    QVERIFY(!window.isVisible());
  }

  void closingWithABoxUpDoesNotWaitForTheAnswer() {
    QTemporaryDir dir;
    DesktopApp app(Factory(dir, true));
    MainWindow& window = app.window();
    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::atomic<bool> answered{false};
    std::atomic<BoxAnswer> answer{BoxAnswer::kYes};
    QtView& view = app.view();
    app.engine().Post([&] {
      answer = view.ShowMessageBox({"Confirming", "?", BoxIcon::kQuestion, BoxButtons::kYesNo});
      answered = true;
    });
    QTRY_VERIFY(test::OpenBox());
    QSignalSpy closed(&window, &MainWindow::closed);
    window.close();
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, MainWindow::kCloseGraceMs + 2000);
    QVERIFY(app.engine().finished());
    QVERIFY(answered);
    QCOMPARE(answer.load(), BoxAnswer::kNo);
    QTRY_VERIFY(!test::OpenBox());
  }
};

namespace test {
int RunDesktopAppTests(int argc, char** argv) {
  DesktopAppTest tests;
  return QTest::qExec(&tests, argc, argv);
}
}  // namespace test

}  // namespace orvo

#include "desktop_app_test.moc"
