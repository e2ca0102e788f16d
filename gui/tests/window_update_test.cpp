// Updates through the window, started by clicking "Start" as a user would.
// On a virtual clock against a simulated converter and unit, the engine
// thread finishes a whole update at once while the window draws it. On the
// real platform against a silent unit on a pseudo-terminal, the window stays
// live and "Cancel" ends the blocked exchange.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <future>

#include "gui/desktop_app.h"
#include "gui/tests/box_finder.h"
#include "gui/tests/gui_tests.h"
#include "serial_engine/app_command.h"
#include "sim/links/sim_d2xx.h"
#include "sim/units/unit_model.h"
#include "system/system_backends.h"
#include "tests/links/pty_peer.h"
#include "tests/package/record_text.h"
#include "tests/support/package_fixture.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kOffset = 0x800;
constexpr std::uint32_t kEndAddress = 0x17FF;
constexpr std::uint32_t kBlock = 64;  // the unit's write block and the verify group
constexpr int kUpdateBoundMs = 15000;
constexpr int kCloseBoundMs = MainWindow::kCloseGraceMs + 2000;
constexpr auto kEngineAnswerBound = 5s;
constexpr int kLatencyBoundMs = 100;
constexpr int kPromptCloseMs = 2500;
constexpr int kCancelPauseMs = 300;

// A machine with one simulated converter whose far end is `unit`, and whose
// socket layer and device discovery start (no start-up boxes).
class SimulatedMachine final : public BasicPlatform {
 public:
  SimulatedMachine(VirtualClock& clock, StopSignal& stop, std::filesystem::path dir,
                   sim::UnitModel* unit)
      : BasicPlatform(clock, stop, std::move(dir), "orvo-updater"), converters_(clock) {
    sim::SimConverterInfo info;
    info.serial = "UNIT0001";
    converters_.Plug(info, unit);
    set_d2xx(&converters_);
  }
  bool InitSockets() override { return true; }
  bool LoadSetupApi() override { return true; }

 private:
  sim::SimD2xxDriver converters_;
};

EngineThread::ClockFactory VirtualClockFactory() {
  return [](StopSignal&) -> std::unique_ptr<Clock> { return std::make_unique<VirtualClock>(); };
}

EngineThread::PlatformFactory SimulatedFactory(const QTemporaryDir& dir, sim::UnitModel* unit) {
  const std::filesystem::path path = dir.path().toStdString();
  return [path, unit](EngineLoop& loop, StopSignal& stop) -> std::unique_ptr<Platform> {
    return std::make_unique<SimulatedMachine>(static_cast<VirtualClock&>(loop.clock()), stop, path,
                                              unit);
  };
}

sim::UnitConfig Unit1310() {
  sim::UnitConfig config;
  config.bootloader = sim::UnitBootProtocol::kAn1310;
  config.device_id = 674;
  config.write_block = kBlock;
  config.erase_block = kBlock;
  return config;
}

std::string AppLine(const std::string& address, const std::string& payload) {
  const auto checksum = AppChecksum(address + payload);
  return ":" + address + payload + std::string(checksum.begin(), checksum.end());
}

// Writes a protocol-1310 package for the range into `dir` (as zufa.eec, or
// as `name`); returns the image the unit's memory must hold afterwards.
std::vector<std::uint8_t> WritePackage(const QTemporaryDir& dir, const char* name = nullptr) {
  test::HeaderFields fields;
  fields.offset = "800";
  fields.end_address = "17FF";
  fields.device_id = "674";
  fields.processor = "PIC18TEST";
  fields.connect = AppLine("01", "ID?");
  fields.enable = AppLine("01", "PWD=1234");
  fields.reboot = AppLine("01", "BOOT");
  fields.protocol = "1310";
  std::vector<std::uint8_t> image(kEndAddress - kOffset + 1);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  }
  std::string plain = test::PlainHeader(fields);
  for (std::size_t i = 0; i < image.size(); i += 16) {
    const std::vector<std::uint8_t> line(image.begin() + static_cast<long>(i),
                                         image.begin() + static_cast<long>(i + 16));
    plain += test::Record(0, static_cast<std::uint16_t>(kOffset + i), line) + "\n";
  }
  plain += test::Record(1, 0, {}) + "\n";
  const std::filesystem::path folder = dir.path().toStdString();
  if (name) {
    test::WritePackageFile(folder / name, plain);
  } else {
    test::WritePackage(folder, plain);
  }
  return image;
}

// Runs `question` on the engine thread and returns its answer; false when the
// engine does not answer in time.
bool AskEngine(EngineThread& engine, std::function<bool(COrvoFirmwareUpdaterDlg&)> question) {
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> future = answer->get_future();
  engine.Post([&engine, answer, question] { answer->set_value(question(engine.session())); });
  return future.wait_for(kEngineAnswerBound) == std::future_status::ready && future.get();
}

// Asks the engine without blocking the GUI thread: a start-up box may hold
// the engine, and the box needs the GUI thread to be answered. Each call
// answers an open box with its default button, posts the question when none
// is in flight and returns the latest answer.
class EngineProbe {
 public:
  EngineProbe(EngineThread& engine, std::function<bool(COrvoFirmwareUpdaterDlg&)> question)
      : engine_(engine), question_(std::move(question)) {}

  bool Holds() {
    if (QMessageBox* box = test::OpenBox()) {
      QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
      return false;
    }
    if (!*in_flight_) {
      *in_flight_ = true;
      engine_.Post([this, answer = answer_, in_flight = in_flight_] {
        *answer = question_(engine_.session());
        *in_flight = false;
      });
    }
    return *answer_;
  }

 private:
  EngineThread& engine_;
  std::function<bool(COrvoFirmwareUpdaterDlg&)> question_;
  std::shared_ptr<std::atomic<bool>> answer_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> in_flight_ = std::make_shared<std::atomic<bool>>(false);
};

// Names one pseudo-terminal as the only converter while it lives.
class NamedConverter {
 public:
  explicit NamedConverter(const std::string& tty) {
    const char* old = std::getenv(kVariable);
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv(kVariable, (tty + "=SILENT01:0403:6001").c_str(), 1);
  }
  ~NamedConverter() {
    if (had_) {
      setenv(kVariable, saved_.c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }
  NamedConverter(const NamedConverter&) = delete;
  NamedConverter& operator=(const NamedConverter&) = delete;

 private:
  static constexpr const char* kVariable = "ORVO_FTDI_DEVICES";
  std::string saved_;
  bool had_ = false;
};

}  // namespace

class WindowUpdateTest : public QObject {
  Q_OBJECT

 private slots:
  void startRunsAWholeUpdateAndTheWindowShowsIt() {
    QTemporaryDir dir;
    const std::vector<std::uint8_t> image = WritePackage(dir);
    sim::UnitModel unit(Unit1310());
    DesktopApp app(SimulatedFactory(dir, &unit), VirtualClockFactory());
    MainWindow& window = app.window();
    QSignalSpy progress(window.progressBar(), &QProgressBar::valueChanged);
    QSignalSpy closed(&window, &MainWindow::closed);
    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As a user would, press "Start" once the converter monitor has seen the unit.
    QTRY_VERIFY(AskEngine(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return session.m_links.m_nSeenDeviceCount == 1 && session.m_links.m_nReadyDevice < 255;
    }));
    QVERIFY(window.startButton()->isEnabled());

    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.logBox()->toPlainText().contains("Update Complete!"),
                             kUpdateBoundMs);
    QVERIFY(AskEngine(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return session.outcome() == Outcome::kSucceeded;
    }));

    // The log holds the chain in order, and the window the end of each phase.
    const QString log = window.logBox()->toPlainText();
    qsizetype at = 0;
    for (const char* line : {"Read Data File Header!", "Connecting to System!", "Enablement!",
                             "Rebooting System!", "Erasing Complete!", "Programming Complete!",
                             "Verification Complete!", "Restarted Device!", "Update Complete!"}) {
      const qsizetype found = log.indexOf(QString::fromLatin1(line) + "\n", at);
      QVERIFY2(found >= at, qPrintable(QStringLiteral("missing or out of order: %1\nlog:\n%2")
                                           .arg(QString::fromLatin1(line), log)));
      at = found + 1;
    }
    QTRY_COMPARE(window.progressBar()->value(), 100);
    QVERIFY(progress.count() > 10);  // the bar moved through the phases
    // The verify step's last group: the label names its upper byte and address.
    QTRY_COMPARE(window.addressLabel()->text(),
                 QString::asprintf("Processing Address: %01X%04X", (kEndAddress + 1 - kBlock) >> 16,
                                   (kEndAddress + 1 - kBlock) & 0xFFFF));
    QTRY_VERIFY(!window.startButton()->isEnabled());
    QVERIFY(!test::OpenBox());

    // "Cancel" ends the program; then the unit's memory can be read safely.
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, kCloseBoundMs);
    QVERIFY(app.engine().finished());
    QVERIFY(unit.FlashRange(kOffset, kEndAddress + 1) == image);
  }

  // "Open package..." in the right-click menu: a package under another name
  // in another folder, chosen after a "Start" that found none, is what the
  // next "Start" writes.
  void aPackageChosenInTheMenuIsWrittenAtTheNextStart() {
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const std::vector<std::uint8_t> image = WritePackage(elsewhere, "unit-v2.eec");
    sim::UnitModel unit(Unit1310());
    DesktopApp app(SimulatedFactory(dir, &unit), VirtualClockFactory());
    MainWindow& window = app.window();
    QVERIFY(window.actions().contains(window.openPackageAction()));
    QCOMPARE(window.openPackageAction()->text(), QStringLiteral("Open package..."));
    QString offered;
    window.SetPackageChooser([&offered] { return offered; });
    QSignalSpy closed(&window, &MainWindow::closed);
    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(AskEngine(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return session.m_links.m_nSeenDeviceCount == 1 && session.m_links.m_nReadyDevice < 255;
    }));
    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    QTRY_COMPARE(window.logBox()->toPlainText(),
                 QStringLiteral("Cannot open data file!---cannot start!\n"));
    QTRY_VERIFY(!window.startButton()->isEnabled());

    // A chooser closed without a choice chooses nothing.
    QSignalSpy chosen(&window, &MainWindow::packageChosen);
    window.openPackageAction()->trigger();
    QCOMPARE(chosen.count(), 0);

    offered = elsewhere.filePath(QStringLiteral("unit-v2.eec"));
    window.openPackageAction()->trigger();
    QCOMPARE(chosen.count(), 1);
    QTRY_VERIFY(window.startButton()->isEnabled());
    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.logBox()->toPlainText().contains("Update Complete!"),
                             kUpdateBoundMs);
    QVERIFY(window.logBox()->toPlainText().contains("Read Data File Header!\n"));
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, kCloseBoundMs);
    QVERIFY(unit.FlashRange(kOffset, kEndAddress + 1) == image);
  }

  void realPlatformStaysLiveAndCancelsASilentExchange() {
    QTemporaryDir dir;
    WritePackage(dir);
    test::PtyPair unit;  // the unit's end of the wire; it never answers
    NamedConverter converter(unit.slave_path());
    const std::filesystem::path path = dir.path().toStdString();
    DesktopApp app([path](EngineLoop& loop, StopSignal& stop) -> std::unique_ptr<Platform> {
      return std::make_unique<RealPlatform>(loop, stop, path, "orvo-updater");
    });
    MainWindow& window = app.window();
    QSignalSpy closed(&window, &MainWindow::closed);
    app.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    EngineProbe ready(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return session.m_links.m_nSeenDeviceCount == 1 && session.m_links.m_nReadyDevice < 255;
    });
    QTRY_VERIFY_WITH_TIMEOUT(ready.Holds(), 10000);

    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    // The connect command goes out through the real converter backend, and
    // the exchange then waits for a reply that never comes.
    QCOMPARE(QString::fromStdString(unit.ReadUntil('\r', std::chrono::milliseconds(5000))),
             QString::fromStdString(AppLine("01", "ID?") + "\r"));
    QTRY_VERIFY(window.logBox()->toPlainText().contains("Read Data File Header!"));

    qint64 worst = 0;
    for (int i = 0; i < 10; ++i) {
      QElapsedTimer since;
      since.start();
      qint64 latency = -1;
      QTimer::singleShot(0, &window, [&] { latency = since.elapsed(); });
      QTRY_VERIFY_WITH_TIMEOUT(latency >= 0, 2000);
      worst = std::max(worst, latency);
    }
    QVERIFY2(worst < kLatencyBoundMs, qPrintable(QStringLiteral("worst %1 ms").arg(worst)));

    QElapsedTimer since;
    since.start();
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, kCloseBoundMs);
    const qint64 took = since.elapsed();
    QVERIFY(app.engine().finished());
    QVERIFY2(took < kPromptCloseMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QVERIFY2(took >= kCancelPauseMs - 10, qPrintable(QStringLiteral("%1 ms").arg(took)));
    // The interrupted step finishes its own work as the original's step would
    // before its "Cancel" ran: the second connect attempt, whose wait the stop
    // request ends at once. Nothing is sent after it.
    const std::string after = unit.ReadUntil('\r', std::chrono::milliseconds(500));
    QVERIFY2(after.empty() || after == AppLine("01", "ID?") + "\r", after.c_str());
    QCOMPARE(QString::fromStdString(unit.ReadUntil('\r', std::chrono::milliseconds(500))),
             QString());
  }
};

namespace test {
int RunWindowUpdateTests(int argc, char** argv) {
  WindowUpdateTest tests;
  return QTest::qExec(&tests, argc, argv);
}
}  // namespace test

}  // namespace orvo

#include "window_update_test.moc"
