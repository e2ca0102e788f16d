// The COM-port and Ethernet selection windows against the session, through
// clicks and keys as a user gives them. On a virtual clock the engine ticks
// at full speed while the window is open; the simulated devices change only
// through events posted to the engine thread.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <future>
#include <optional>

#include "comport/port_lister.h"
#include "gui/desktop_app.h"
#include "gui/tests/box_finder.h"
#include "gui/tests/gui_tests.h"
#include "serial_engine/app_command.h"
#include "sim/ethernet/sim_ethernet_unit.h"
#include "sim/ethernet/sim_network.h"
#include "sim/ethernet/sim_socket_layer.h"
#include "sim/links/sim_serial.h"
#include "sim/units/an1094_bootloader.h"
#include "sim/units/unit_model.h"
#include "tests/package/record_text.h"
#include "tests/support/package_fixture.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

// The bounds are real time, although the engine runs on a virtual clock: they limit how long the
// test thread waits, not how long the session thinks it took.
constexpr int kUpdateBoundMs = 20000;
// Closing may use up the window's whole grace period, so the bound is that period plus two
// seconds.
constexpr int kCloseBoundMs = MainWindow::kCloseGraceMs + 2000;
constexpr auto kEngineAnswerBound = 5s;

constexpr const char* kNoUnitPort = "/dev/ttyS0";
constexpr const char* kUnitPort = "/dev/ttyUSB0";
constexpr const char* kNewPort = "/dev/ttyACM0";
constexpr std::uint16_t kAn1094Id = 0x4D2F;
// A row spans 64 word addresses, and an instruction takes two of them. 0x780 is 1920, and 1920 /
// 64 = 30; the 64 instructions take 128 addresses, which fill exactly rows 30 and 31.
constexpr std::uint32_t kFirstWord = 0x780;  // rows 30 and 31
constexpr std::uint32_t kInstructions = 64;

constexpr const char* kUpdaterHost = "10.77.0.1";
constexpr const char* kImageName = "image.bin";
constexpr std::size_t kImageSize = 100;

// Runs `question` on the engine thread and returns its answer; nullopt when
// the engine does not answer in time.
template <class T>
std::optional<T> AskEngine(EngineThread& engine, std::function<T(COrvoFirmwareUpdaterDlg&)> ask) {
  // The promise is shared because the posted function may still run after the wait below has given
  // up. The question is copied into it for the same reason, so it should capture the caller's
  // locals by value.
  auto answer = std::make_shared<std::promise<T>>();
  std::future<T> future = answer->get_future();
  engine.Post([&engine, answer, ask] { answer->set_value(ask(engine.session())); });
  // The caller must not be the engine thread itself: it would block the very thread that has to
  // answer, until the bound runs out.
  if (future.wait_for(kEngineAnswerBound) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// A missing answer counts as false, so a QVERIFY around this also fails when the engine is stuck.
bool EngineHolds(EngineThread& engine, std::function<bool(COrvoFirmwareUpdaterDlg&)> question) {
  return AskEngine<bool>(engine, std::move(question)).value_or(false);
}

// Silence from the engine reads as kIdle, an outcome that none of the tests expects, so a timeout
// fails the comparison.
Outcome OutcomeOf(EngineThread& engine) {
  return AskEngine<Outcome>(engine, [](COrvoFirmwareUpdaterDlg& s) { return s.outcome(); })
      .value_or(Outcome::kIdle);
}

QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// The platform factories below cast the loop's clock to VirtualClock without a check, so they work
// only together with this clock factory.
EngineThread::ClockFactory VirtualClockFactory() {
  return [](StopSignal&) -> std::unique_ptr<Clock> { return std::make_unique<VirtualClock>(); };
}

// ---- COM port ---------------------------------------------------------------

// The system's port list as the test sets it, with the time of its last
// change and of the first scan after it.
class WatchedPorts final : public PortLister {
 public:
  explicit WatchedPorts(const Clock& clock) : clock_(clock) {}

  // Forgets the earlier sighting, so that SeenAfter measures from this change alone. The fields
  // have no lock; while the engine runs, the tests call this through a posted event.
  void Set(std::vector<std::string> names) {
    names_ = std::move(names);
    changed_at_ = clock_.Now();
    seen_at_.reset();
  }
  // Clock time from the last change to the first scan that listed it.
  std::optional<Duration> SeenAfter() const {
    // Empty until a scan has followed the last change.
    if (!seen_at_) return std::nullopt;
    return *seen_at_ - changed_at_;
  }
  int scans() const { return scans_; }

  bool ListPorts(std::vector<std::string>& names, std::string& /*failure*/) override {
    ++scans_;
    // Only the first scan after a change leaves its time; later scans of the same list must not
    // move it, or the measured delay would keep growing.
    if (!seen_at_) seen_at_ = clock_.Now();
    // Appends to the caller's list and leaves what is already in it.
    names.insert(names.end(), names_.begin(), names_.end());
    return true;
  }

 private:
  const Clock& clock_;
  std::vector<std::string> names_;
  Duration changed_at_{};
  std::optional<Duration> seen_at_;
  int scans_ = 0;
};

sim::UnitConfig An1094Unit() {
  sim::UnitConfig config;
  config.bootloader = sim::UnitBootProtocol::kAn1094;
  // The same constant is written into the package header, so the unit and the package agree on the
  // device.
  config.device_id = kAn1094Id;
  return config;
}

// Two serial ports: nothing answers on the first, an AN1094 unit sits behind
// the second.
class ComMachine final : public BasicPlatform {
 public:
  ComMachine(VirtualClock& clock, StopSignal& stop, std::filesystem::path dir)
      : BasicPlatform(clock, stop, std::move(dir), "orvo-updater"),
        serial_ports_(clock),
        port_list_(clock),
        unit_(An1094Unit()) {
    // A null device stands for a port with nothing behind it.
    serial_ports_.AddPort(kNoUnitPort, nullptr);
    serial_ports_.AddPort(kUnitPort, &unit_);
    // The order matters: the unit's port is entry 1, the index that the test later expects in
    // m_nComPort.
    port_list_.Set({kNoUnitPort, kUnitPort});
    set_serial(&serial_ports_);
    set_ports(&port_list_);
  }
  bool InitSockets() override { return true; }
  bool LoadSetupApi() override { return true; }

  WatchedPorts& port_list() { return port_list_; }
  const sim::UnitModel& unit() const { return unit_; }

 private:
  sim::SimSerialBackend serial_ports_;
  WatchedPorts port_list_;
  sim::UnitModel unit_;
};

// The cast is unchecked and holds only for a session whose platform came from ComFactory.
ComMachine& MachineOf(COrvoFirmwareUpdaterDlg& session) {
  return static_cast<ComMachine&>(session.m_platform);
}

// Scans of the port list so far; -1 when the engine does not answer.
int Scans(EngineThread& engine) {
  return AskEngine<int>(engine,
                        [](COrvoFirmwareUpdaterDlg& session) {
                          return MachineOf(session).port_list().scans();
                        })
      .value_or(-1);
}

// Gives each index its own 24-bit value, so a swapped or shifted instruction shows up.
// Instruction(0) is 0x05A0F3 and Instruction(1) is 0x06A3FA. For the 64 indexes used here the sum
// stays below 2^24, so the mask cuts nothing off.
std::uint32_t Instruction(std::uint32_t i) {
  return (0x5A0F3u + i * 0x10307u) & 0xFFFFFF;
}

std::string AppLine(const std::string& address, const std::string& payload) {
  // The checksum covers the address and the payload but not the leading colon.
  const auto checksum = AppChecksum(address + payload);
  return ":" + address + payload + std::string(checksum.begin(), checksum.end());
}

// A protocol-1094 package with 64 instructions from word 0x780 on: eight to
// a line, each as its three bytes, low byte first, and a zero byte.
void Write1094Package(const QTemporaryDir& dir) {
  test::HeaderFields fields;
  fields.protocol = "1094";
  // The header takes the id as decimal text: 0x4D2F becomes "19759".
  fields.device_id = std::to_string(kAn1094Id);
  fields.connect = AppLine("00", "ID?");
  fields.enable = AppLine("01", "PWD=1234");
  fields.reboot = AppLine("01", "BOOT");
  fields.end_code = "D";
  std::string plain = test::PlainHeader(fields);
  for (std::uint32_t i = 0; i < kInstructions; i += 8) {
    std::vector<std::uint8_t> data;
    for (std::uint32_t j = i; j < i + 8; ++j) {
      const std::uint32_t v = Instruction(j);
      // The fourth byte is padding that fills the instruction up to its two word addresses; it is
      // not among the bytes the test later looks for in the unit's rows.
      data.insert(data.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), 0x00});
    }
    // A record's address counts bytes, twice the word address. The first line is at 0x780 * 2 =
    // 0xF00; the next has i = 8, so (0x780 + 16) * 2 = 0xF20, which is 32 data bytes further on.
    // The last line, at 0xFE0, still fits in 16 bits.
    plain += test::Record(0, static_cast<std::uint16_t>((kFirstWord + i * 2) * 2), data) + "\n";
  }
  plain += test::Record(1, 0, {}) + "\n";
  test::WritePackage(dir.path().toStdString(), plain);
}

// The returned factory keeps a copy of the path, not the QTemporaryDir. The directory is deleted
// with that object, so the tests declare it before the app that reads from it.
EngineThread::PlatformFactory ComFactory(const QTemporaryDir& dir) {
  const std::filesystem::path path = dir.path().toStdString();
  return [path](EngineLoop& loop, StopSignal& stop) -> std::unique_ptr<Platform> {
    return std::make_unique<ComMachine>(static_cast<VirtualClock&>(loop.clock()), stop, path);
  };
}

// Presses "Start" and waits for the COM-port window with the two ports;
// null when it does not come.
SelectionDialog* OpenComWindow(DesktopApp& app) {
  MainWindow& window = app.window();
  app.Start();
  // The window must be on screen before a click is sent to it.
  if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
  QTest::mouseClick(window.startButton(), Qt::LeftButton);
  SelectionDialog* com = nullptr;
  // Visibility alone is not enough: the list is filled by a scan, so the wait goes on until both
  // ports are in it. On a timeout com may already point to a window, which is why the result is
  // chosen by shown and not by com.
  const bool shown = QTest::qWaitFor([&] {
    com = window.selection(DialogId::kComPort);
    return com && com->isVisible() &&
           Items(com->built().get<QComboBox>(kIdcComPorts)) ==
               QStringList({kNoUnitPort, kUnitPort});
  });
  return shown ? com : nullptr;
}

// ---- Ethernet ----------------------------------------------------------------

sim::EthernetUnitConfig EthernetUnit(const char* name, std::array<std::uint8_t, 4> ip,
                                     std::uint16_t id, const char* mac) {
  sim::EthernetUnitConfig config;
  config.name = name;
  config.ip = ip;
  config.unit_id = id;
  config.mac = mac;
  return config;
}

// Two units whose applications answer the discovery, on a simulated network.
class EthernetMachine final : public BasicPlatform {
 public:
  // Members are built in the order of their declaration, which puts the clock and the network
  // ahead of the socket layer and the units that use them. Each unit's address is given twice, as
  // text and as four bytes, and the two must be kept equal.
  EthernetMachine(EngineLoop& loop, StopSignal& stop, std::filesystem::path dir)
      : BasicPlatform(loop.clock(), stop, std::move(dir), "orvo-updater"),
        clock_(static_cast<VirtualClock&>(loop.clock())),
        network_(clock_),
        sockets_(network_, loop, kUpdaterHost),
        first_(network_, clock_, "10.77.0.2",
               EthernetUnit("K450", {10, 77, 0, 2}, 0x2A17, "00-04-A3-12-34-56")),
        second_(network_, clock_, "10.77.0.3",
                EthernetUnit("K451", {10, 77, 0, 3}, 0x2A18, "00-04-A3-12-34-57")) {
    set_sockets(&sockets_);
  }
  bool LoadSetupApi() override { return true; }

  const sim::EthernetUnit& first() { return first_.unit(); }
  const sim::EthernetUnit& second() { return second_.unit(); }

 private:
  VirtualClock& clock_;
  sim::SimNetwork network_;
  sim::SimSocketLayer sockets_;
  sim::SimEthernetUnit first_;
  sim::SimEthernetUnit second_;
};

std::vector<std::uint8_t> ImageBytes() {
  std::vector<std::uint8_t> bytes(kImageSize);
  // The values wrap at 256: index 0 gives 5, index 1 gives 18, and index 20 gives 265 - 256 = 9.
  // As 13 is odd, no value repeats within the 100 bytes, so a block written to the wrong place
  // cannot compare equal.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return bytes;
}

void WriteEthernetPackage(const QTemporaryDir& dir) {
  test::HeaderFields fields;
  fields.protocol = "180";
  // In this package the processor field carries the name of the image file, which is written next
  // to the package below.
  fields.processor = kImageName;
  fields.enable = "PWD=1234";
  fields.reboot = "BOOT";
  test::WritePackage(dir.path().toStdString(), test::PlainHeader(fields));
  const std::vector<std::uint8_t> image = ImageBytes();
  // Binary mode keeps the bytes as they are on platforms that would otherwise translate line ends.
  std::ofstream out(dir.path().toStdString() + "/" + kImageName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
}

// Like ComFactory, this copies the path and relies on a virtual clock; the machine also needs the
// loop itself for its socket layer.
EngineThread::PlatformFactory EthernetFactory(const QTemporaryDir& dir) {
  const std::filesystem::path path = dir.path().toStdString();
  return [path](EngineLoop& loop, StopSignal& stop) -> std::unique_ptr<Platform> {
    return std::make_unique<EthernetMachine>(loop, stop, path);
  };
}

// Presses "Start" and waits for the target window to list the discovery
// replies and ask the user to choose; answers that box. Null when the
// window or the box does not come.
SelectionDialog* OpenTargetWindow(DesktopApp& app) {
  MainWindow& window = app.window();
  app.Start();
  if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
  QTest::mouseClick(window.startButton(), Qt::LeftButton);
  QMessageBox* box = nullptr;
  // The box is awaited first, because the target window is expected to be open already when the
  // session asks the user to choose.
  if (!QTest::qWaitFor([&] { return (box = test::OpenBox()) != nullptr; }, 10000)) return nullptr;
  if (!box->text().contains(QStringLiteral("Please select Target Unit"))) return nullptr;
  SelectionDialog* targets = window.selection(DialogId::kEthernet);
  if (!targets || !targets->isVisible()) return nullptr;
  // The box has to be answered before the caller can work with the window. The list may still be
  // changing afterwards, so callers wait for its entries.
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  return targets;
}

}  // namespace

// Each test runs a whole DesktopApp on a simulated machine: the package is written first, then the
// app is built with a platform factory and the virtual clock, and a helper presses "Start" and
// returns the open selection window. What the user would see is checked on the widgets, and the
// session's own state through questions posted to the engine thread. Machine and session are read
// directly only after the engine has finished.
class SelectionWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void comPortListFollowsThePortsAndConnectUpdatesTheChosenPort() {
    QTemporaryDir dir;
    Write1094Package(dir);
    DesktopApp app(ComFactory(dir), VirtualClockFactory());
    MainWindow& window = app.window();
    QSignalSpy closed(&window, &MainWindow::closed);
    SelectionDialog* com = OpenComWindow(app);
    QVERIFY(com);
    // The main window is hidden for as long as the selection window is open.
    QVERIFY(!window.isVisible());
    auto* list = com->built().get<QComboBox>(kIdcComPorts);
    // Nothing is selected at first, so "Connect" needs a choice by the user.
    QCOMPARE(list->currentIndex(), -1);

    // A port that comes and a port that goes change the list on the next scan.
    const std::vector<std::vector<std::string>> changes = {
        {kNoUnitPort, kUnitPort, kNewPort}, {kUnitPort, kNewPort}, {kNoUnitPort, kUnitPort}};
    for (const auto& ports : changes) {
      // The list belongs to the engine thread, so the change is posted there. The ports are
      // captured by value because the event may run after this statement has ended.
      app.engine().Post(
          [&app, ports] { MachineOf(app.engine().session()).port_list().Set(ports); });
      QStringList expected;
      for (const std::string& port : ports) expected << QString::fromStdString(port);
      QTRY_COMPARE(Items(list), expected);
      // The window already shows the new list, so a scan has taken place. What is left to check is
      // that it came within one step period of virtual time, and that the session holds the same
      // entries as the window.
      QVERIFY(EngineHolds(app.engine(), [ports](COrvoFirmwareUpdaterDlg& session) {
        const auto after = MachineOf(session).port_list().SeenAfter();
        return after && *after <= kStepPeriod && session.m_com.m_comportDlg.m_astrEntries == ports;
      }));
    }

    // The user picks the unit's port; scans that find the same ports leave
    // the choice alone.
    list->setFocus();
    // Starting from no selection, the first Down picks entry 0 and the second picks entry 1, the
    // unit's port. The last change above restored the original two ports, so that index is valid
    // again.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex(), 1);
    const int before = Scans(app.engine());
    QVERIFY(before > 0);
    // Five more scans give a refresh the chance to reset the selection, which would show in the
    // next two checks.
    QTRY_VERIFY(Scans(app.engine()) >= before + 5);
    QCOMPARE(list->currentIndex(), 1);
    QCOMPARE(list->currentText(), QString::fromLatin1(kUnitPort));

    // "Connect" hands that entry to the session, which updates the unit.
    QTest::mouseClick(com->built().get<QPushButton>(kIdcConnect), Qt::LeftButton);
    QTRY_VERIFY(!com->isVisible());
    QTRY_VERIFY(window.isVisible());
    // This line appears at the end of the update, so the wait covers the whole transfer.
    QTRY_VERIFY_WITH_TIMEOUT(window.logBox()->toPlainText().contains("Reset Unit...Done!"),
                             kUpdateBoundMs);
    // The session must have taken over both the index and the name of the chosen entry.
    QVERIFY(EngineHolds(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return session.outcome() == Outcome::kSucceeded && session.m_com.m_nComPort == 1 &&
             session.m_com.m_strComPortName == kUnitPort;
    }));
    QVERIFY(window.logBox()->toPlainText().contains("connected with unit app."));
    QVERIFY(!window.logBox()->toPlainText().contains("Update Abort!"));
    QVERIFY(!window.startButton()->isEnabled());

    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, kCloseBoundMs);
    // From here on the engine no longer runs, so the test thread may read the session and the unit
    // without posting a question.
    QVERIFY(app.engine().finished());
    // Rows 30 and 31 hold the instructions, three bytes each, low byte first.
    const sim::UnitModel& unit = MachineOf(app.engine().session()).unit();
    const sim::An1094Bootloader* boot = unit.an1094();
    QVERIFY(boot);
    for (std::uint32_t i = 0; i < kInstructions; ++i) {
      // A row holds 32 instructions packed to three bytes each, without the padding byte of the
      // package. Instruction 33, for example, is in row 30 + 33 / 32 = 31 at offset (33 % 32) * 3
      // = 3.
      const auto row = boot->Row(kFirstWord / 64 + i / 32);
      const std::size_t at = (i % 32) * 3;
      const std::uint32_t v = Instruction(i);
      QCOMPARE(row[at], static_cast<std::uint8_t>(v));
      QCOMPARE(row[at + 1], static_cast<std::uint8_t>(v >> 8));
      QCOMPARE(row[at + 2], static_cast<std::uint8_t>(v >> 16));
    }
    QCOMPARE(boot->config_records().size(), std::size_t{sim::kAn1094ConfigCount});
    // One restart shows that the unit was rebooted once, after the update, and not again on
    // closing.
    QCOMPARE(unit.restarts(), 1);
  }

  void comPortWindowIgnoresEscAndEndsAsItsButtonsSay_data() {
    QTest::addColumn<int>("ending");
    QTest::newRow("Try-Later") << 0;
    QTest::newRow("close box") << 1;
  }

  // Walks one window through Esc, Enter without a selection, and then the ending named by the row.
  // m_nStatus follows along: 0 while nothing was pressed, 4 after "Connect" without a selection,
  // then 2 for "Try-Later" or 3 for the close box.
  void comPortWindowIgnoresEscAndEndsAsItsButtonsSay() {
    QFETCH(int, ending);
    QTemporaryDir dir;
    Write1094Package(dir);
    DesktopApp app(ComFactory(dir), VirtualClockFactory());
    MainWindow& window = app.window();
    SelectionDialog* com = OpenComWindow(app);
    QVERIFY(com);
    auto* list = com->built().get<QComboBox>(kIdcComPorts);

    // Esc does nothing: the window stays and the session still waits on it.
    list->setFocus();
    // Esc goes to the list and to the window itself, because either could be the one to handle the
    // key.
    QTest::keyClick(list, Qt::Key_Escape);
    QTest::keyClick(com, Qt::Key_Escape);
    const int scans = Scans(app.engine());
    QVERIFY(scans > 0);
    // The scan count keeps growing only while the session is still in its selection loop, so this
    // also gives a late reaction to Esc time to show.
    QTRY_VERIFY(Scans(app.engine()) > scans + 3);
    QVERIFY(com->isVisible());
    QVERIFY(EngineHolds(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return session.m_com.m_comportDlg.m_bOpen && session.m_com.m_comportDlg.m_nStatus == 0 &&
             session.outcome() == Outcome::kRunning;
    }));

    // Enter presses "Connect": without a selection, the session warns.
    QTest::keyClick(list, Qt::Key_Return);
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = test::OpenBox()) != nullptr);
    QCOMPARE(box->text(),
             QStringLiteral("Please selected comport from the list first then click Connect "
                            "button\n"));
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    // The warning does not end the selection: the window stays open and the user can try again.
    QVERIFY(EngineHolds(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return session.m_com.m_comportDlg.m_bOpen && session.m_com.m_comportDlg.m_nStatus == 4;
    }));
    QVERIFY(com->isVisible());

    if (ending == 0) {
      QTest::mouseClick(com->built().get<QPushButton>(kIdcTryLater), Qt::LeftButton);
    } else {
      QVERIFY(!com->close());  // the session ends the window, not Qt
    }
    // The log line comes from the session on the engine thread, so it is awaited, as are the
    // changes to both windows.
    QTRY_VERIFY(window.logBox()->toPlainText().contains("Update Abort!"));
    QTRY_VERIFY(!com->isVisible());
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(OutcomeOf(app.engine()), Outcome::kAborted);
    // After the abort the session is no longer stepping, and no port was ever taken over:
    // m_nComPort is still -1.
    QVERIFY(EngineHolds(app.engine(), [ending](COrvoFirmwareUpdaterDlg& session) {
      return !session.m_com.m_comportDlg.m_bOpen &&
             session.m_com.m_comportDlg.m_nStatus == (ending == 0 ? 2 : 3) &&
             !session.m_bStepping && session.m_com.m_nComPort == -1;
    }));
    QVERIFY(!window.startButton()->isEnabled());
    // Giving up in the window must leave the unit alone, so it may not have received a single
    // connect command.
    QVERIFY(EngineHolds(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return MachineOf(session).unit().CommandCount(sim::UnitCommand::kConnect) == 0;
    }));
  }

  void targetWindowListsTheUnitsAndConfirmUpdatesTheChosenOne() {
    QTemporaryDir dir;
    WriteEthernetPackage(dir);
    DesktopApp app(EthernetFactory(dir), VirtualClockFactory());
    MainWindow& window = app.window();
    QSignalSpy closed(&window, &MainWindow::closed);
    SelectionDialog* targets = OpenTargetWindow(app);
    QVERIFY(targets);
    QVERIFY(!window.isVisible());
    auto* list = targets->built().get<QComboBox>(kIdcTargets);
    auto* address = targets->built().get<QLineEdit>(kIdcIpAddress);
    auto* info = targets->built().get<QPlainTextEdit>(kIdcInfo);
    auto* confirm = targets->built().get<QPushButton>(kIdcConfirm);

    // Both answering units are listed, with their information, before "NotInList".
    QTRY_COMPARE(Items(list), QStringList({"K450", "K451", "NotInList"}));
    // The first unit is preselected and its address is filled in, so "Confirm" is enabled without
    // any action by the user.
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(address->text(), QStringLiteral("10.77.0.2"));
    QVERIFY(confirm->isEnabled());
    QVERIFY(info->toPlainText().contains("Mac Address: 00-04-A3-12-34-56"));
    QVERIFY(info->toPlainText().contains("Mac Address: 00-04-A3-12-34-57"));

    // The user picks the second unit: the session shows its address.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    // The address is set by the session in answer to the new selection, so it arrives later than
    // the key press and has to be awaited.
    QTRY_COMPARE(address->text(), QStringLiteral("10.77.0.3"));
    QCOMPARE(list->currentIndex(), 1);
    // Picking a unit only moves the selection; it does not yet count as a confirmation.
    QVERIFY(EngineHolds(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      return session.m_eth.m_ethernetDlg.GetCurSel() == 1 &&
             session.m_eth.m_ethernetDlg.m_bConfirmed == 0;
    }));

    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!targets->isVisible(), kUpdateBoundMs);
    QTRY_VERIFY(window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(window.logBox()->toPlainText().contains("Update Complete!"),
                             kUpdateBoundMs);
    QCOMPARE(OutcomeOf(app.engine()), Outcome::kSucceeded);

    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, kCloseBoundMs);
    QVERIFY(app.engine().finished());
    auto& machine = static_cast<EthernetMachine&>(app.engine().platform());
    QVERIFY(machine.second().captured());
    QVERIFY(machine.second().reset());
    // The size is checked first because the copy below reads kImageSize bytes from the start of
    // the unit's memory.
    QVERIFY(machine.second().memory().size() >= kImageSize);
    const std::vector<std::uint8_t> written(machine.second().memory().begin(),
                                            machine.second().memory().begin() + kImageSize);
    QVERIFY(written == ImageBytes());
    // The unit must have received exactly the enable and reboot lines of the package header, in
    // that order and once each.
    QVERIFY(machine.second().command_lines() == std::vector<std::string>({"PWD=1234", "BOOT"}));
    // The unit not chosen was never asked for anything.
    QVERIFY(!machine.first().captured());
    QVERIFY(machine.first().command_lines().empty());
  }

  // Stop, Esc and the close box end the window with Cancel; Enter outside
  // the buttons ends it with OK, and the sequence goes on without it.
  void targetWindowEndsByStopEscCloseBoxAndEnter_data() {
    // The number selects the case in the switch of the test; aborted tells whether that ending
    // stops the whole sequence.
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("aborted");
    QTest::newRow("Stop") << 0 << true;
    QTest::newRow("Esc") << 1 << true;
    QTest::newRow("close box") << 2 << true;
    QTest::newRow("Enter") << 3 << false;
    QTest::newRow("Enter on Stop") << 4 << true;
  }

  void targetWindowEndsByStopEscCloseBoxAndEnter() {
    QFETCH(int, ending);
    QFETCH(bool, aborted);
    QTemporaryDir dir;
    WriteEthernetPackage(dir);
    DesktopApp app(EthernetFactory(dir), VirtualClockFactory());
    MainWindow& window = app.window();
    SelectionDialog* targets = OpenTargetWindow(app);
    QVERIFY(targets);
    auto* list = targets->built().get<QComboBox>(kIdcTargets);
    // Three entries are the two units and "NotInList"; by then the discovery results are complete
    // and the window is ready for the ending.
    QTRY_COMPARE(list->count(), 3);
    list->setFocus();
    switch (ending) {
      case 0:
        QTest::mouseClick(targets->built().get<QPushButton>(kIdcStop), Qt::LeftButton);
        break;
      case 1:
        QTest::keyClick(list, Qt::Key_Escape);
        break;
      case 2:
        // The window refuses to close by itself; it goes away once the session has handled the
        // request, which is awaited below.
        QVERIFY(!targets->close());
        break;
      case 3:
        // The focus is on the list, so Enter goes to the window's default action, which ends it
        // with OK.
        QTest::keyClick(list, Qt::Key_Return);
        break;
      // The same key as in the case before, but with the focus on "Stop" it presses that button
      // and so aborts.
      default: {
        auto* stop = targets->built().get<QPushButton>(kIdcStop);
        stop->setFocus();
        QTest::keyClick(stop, Qt::Key_Return);
        break;
      }
    }
    QTRY_VERIFY(!targets->isVisible());
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.startButton()->isEnabled());
    // After Enter the sequence is still running without a chosen unit, while the other endings
    // have already aborted it.
    QCOMPARE(OutcomeOf(app.engine()), aborted ? Outcome::kAborted : Outcome::kRunning);
    QCOMPARE(window.logBox()->toPlainText().contains("Update Abort!"), aborted);
    // Even the ending with OK leaves m_bConfirmed at 0, as only the "Confirm" button chooses a
    // unit.
    QVERIFY(EngineHolds(app.engine(), [](COrvoFirmwareUpdaterDlg& session) {
      auto& machine = static_cast<EthernetMachine&>(session.m_platform);
      // No unit was asked for anything.
      return !session.m_eth.m_ethernetDlg.IsOpen() &&
             session.m_eth.m_ethernetDlg.m_bConfirmed == 0 &&
             machine.first().command_lines().empty() && machine.second().command_lines().empty();
    }));
  }
};

namespace test {
// Returns the result of qExec, which is 0 only when no test failed.
int RunSelectionWindowTests(int argc, char** argv) {
  SelectionWindowTest tests;
  return QTest::qExec(&tests, argc, argv);
}
}  // namespace test

}  // namespace orvo

#include "selection_window_test.moc"
