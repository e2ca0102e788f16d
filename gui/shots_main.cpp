// orvo-gui-shots DIR: renders the desktop program's windows to PNG files in
// DIR after a short simulated activity. A tool for reviewing the layout; the
// updater itself reads no command line.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <cstdio>
#include <thread>

#include "app/session_messages.h"
#include "base/stop_signal.h"
#include "gui/about_dialog.h"
#include "gui/app_icon.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/qt_view.h"
#include "gui/selection_dialog.h"

namespace orvo {
namespace {

constexpr std::string_view kSampleLog =
    "Connecting to System!\r\n"
    "Enablement!\r\n"
    "Boot Loader Firmware Version 1.4\r\n"
    "Erasing device......\r\n"
    "Erase Finished!\r\n";

// A whole update's log, for the window made larger.
constexpr std::string_view kUpdateLog =
    "Read Data File Header!\r\n"
    "Connecting to System!\r\n"
    "Enablement!\r\n"
    "Rebooting System!\r\n"
    "Reading Target Device ID...\r\n"
    "Boot Loader Firmware Version 1.4\r\n"
    "Processor Found: PIC18F4620 Revision: 2\r\n"
    "Erasing, Please Wait...\r\n"
    "Erasing Complete!\r\n"
    "Programming, Please Wait...\r\n"
    "Programming Complete!\r\n"
    "Verifying, Please Wait...\r\n";

// Where the window made larger puts its log box, for the screenshot check
// (scripts/gui-shots-test.sh): the window's size, the log box at the
// template's size and now, and the log's background colour.
bool SaveLayout(const MainWindow& window, const QRect& template_log, const QDir& dir,
                const char* name) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  std::FILE* out = std::fopen(path.toLocal8Bit().constData(), "w");
  if (!out) {
    std::fprintf(stderr, "orvo-gui-shots: cannot write %s\n", qPrintable(path));
    return false;
  }
  const QRect log = window.logBox()->geometry();
  const QColor base = window.logBox()->viewport()->palette().color(QPalette::Base);
  const int scroll_bar = window.logBox()->verticalScrollBar()->width();
  std::fprintf(out,
               "window_w=%d\nwindow_h=%d\ntemplate_log_x=%d\ntemplate_log_y=%d\n"
               "template_log_w=%d\ntemplate_log_h=%d\nlog_x=%d\nlog_y=%d\nlog_w=%d\nlog_h=%d\n"
               "scroll_bar_w=%d\nlog_base=%d,%d,%d\n",
               window.width(), window.height(), template_log.x(), template_log.y(),
               template_log.width(), template_log.height(), log.x(), log.y(), log.width(),
               log.height(), scroll_bar, base.red(), base.green(), base.blue());
  const bool written = std::fclose(out) == 0;
  if (written) std::printf("%s\n", qPrintable(path));
  return written;
}

void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(QWidget& widget, const QDir& dir, const char* name) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  if (!widget.grab().save(path)) {
    std::fprintf(stderr, "orvo-gui-shots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

int Run(const QString& out) {
  QDir dir;
  if (!dir.mkpath(out)) {
    std::fprintf(stderr, "orvo-gui-shots: cannot create %s\n", qPrintable(out));
    return 1;
  }
  dir.setPath(out);

  MainWindow window;
  window.show();
  StopSignal stop;
  QtView view(window, stop);
  // The session's calls come from another thread, as in the program.
  std::thread engine([&view] {
    view.SetProgressRange(0, 100);
    view.ShowLog(kSampleLog);
    view.SetProgressPos(40);
    view.SetAddressLabel("Processing Address: 01C40");
  });
  engine.join();
  Settle(200);
  bool ok = Save(window, dir, "main-window.png");

  // The window made larger: the log box takes the new room and shows the
  // whole log.
  const ControlTemplate& log_box = *FindControl(MainWindowTemplate(), kIdcLog);
  const QRect template_log =
      DialogUnitsToPixels(window.built().base, log_box.x, log_box.y, log_box.w, log_box.h);
  window.ShowLog(QString::fromUtf8(kUpdateLog.data(), static_cast<qsizetype>(kUpdateLog.size()))
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  window.SetProgressPos(60);
  window.SetAddressLabel(QStringLiteral("Processing Address: 02C40"));
  window.resize(window.width() * 3 / 2, window.height() * 2);
  Settle(200);
  ok = Save(window, dir, "main-window-large.png") && ok;
  ok = SaveLayout(window, template_log, dir, "main-window-large.txt") && ok;
  window.resize(window.minimumSize());
  Settle(100);

  window.ShowAboutBox();
  Settle(200);
  ok = window.aboutDialog() && Save(*window.aboutDialog(), dir, "about-box.png") && ok;

  for (DialogId id : {DialogId::kComPort, DialogId::kEthernet}) {
    window.OpenSelection(id);
    DialogSnapshot snapshot;
    if (id == DialogId::kComPort) {
      snapshot.entries = {"COM3", "COM4"};
      snapshot.selected = 0;
    } else {
      snapshot.entries = {"0102", "NotInList"};
      snapshot.selected = 0;
      snapshot.info_text = "Target address: 230.10.10.11\r\nDRU ID:                0102\r\n";
      snapshot.status_text = "10.77.0.2";
      snapshot.confirm_enabled = true;
    }
    window.UpdateSelection(id, snapshot);
    Settle(200);
    ok = Save(*window.selection(id), dir,
              id == DialogId::kComPort ? "com-port-dialog.png" : "ethernet-dialog.png") &&
         ok;
    window.EndSelection(id);
  }

  MessageBoxRequest request{std::string(msg::kCaptionConfirming),
                            std::string(msg::kFirewallQuestion), BoxIcon::kQuestion,
                            BoxButtons::kYesNo};
  QMessageBox* box = OpenMessageBox(&window, request, [](BoxAnswer) {});
  Settle(200);
  ok = Save(*box, dir, "message-box.png") && ok;
  box->close();
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace orvo

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvo-updater"));
  QApplication::setWindowIcon(orvo::AppIcon());
  const QStringList args = QApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: orvo-gui-shots DIR\n");
    return 2;
  }
  return orvo::Run(args.at(1));
}
