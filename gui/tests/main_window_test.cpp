// The windows against their templates: captions, texts, default buttons and
// the positions the dialog units give with the font's metrics.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>
#include <map>

#include "gui/about_dialog.h"
#include "gui/main_window.h"
#include "gui/selection_dialog.h"
#include "gui/tests/gui_tests.h"

namespace orvo {
namespace {

// Pixels of `units` dialog units along an axis whose base is `base` pixels
// per `per` units, rounded half away from zero.
int Pixels(int units, int base, int per) {
  return static_cast<int>(std::lround(static_cast<double>(units) * base / per));
}

QRect ExpectedRect(const QFont& font, const ControlTemplate& control) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const int cx = (letters / 26 + 1) / 2;
  const int cy = metrics.height();
  return QRect(Pixels(control.x, cx, 4), Pixels(control.y, cy, 8), Pixels(control.w, cx, 4),
               Pixels(control.h, cy, 8));
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void mainWindowFollowsTemplate102() {
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Brivanta Firmware Updater"));
    QCOMPARE(window.logBox()->toPlainText(), QString());
    QVERIFY(!window.logBox()->isReadOnly());
    QCOMPARE(window.logBox()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(window.logBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(window.progressBar()->minimum(), 0);
    QCOMPARE(window.progressBar()->maximum(), 100);
    QCOMPARE(window.progressBar()->value(), 0);
    QCOMPARE(window.addressLabel()->text(), QStringLiteral("Processing Address: 0000"));
    QCOMPARE(window.startButton()->text(), QStringLiteral("Start"));
    QVERIFY(window.startButton()->isDefault());
    QCOMPARE(window.cancelButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(!window.cancelButton()->isDefault());
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Icon 128 in every size the window manager may ask for.
    const QList<QSize> sizes = window.windowIcon().availableSizes();
    for (int size : {16, 32, 48, 64, 128, 256}) QVERIFY(sizes.contains(QSize(size, size)));

    // At the template's size every control sits where its dialog units put
    // it; the window cannot be made smaller than that.
    const DialogTemplate& dialog = MainWindowTemplate();
    const QRect client =
        ExpectedRect(window.font(), {0, ControlKind::kStatic, 0, 0, dialog.w, dialog.h, "", 0});
    QCOMPARE(window.width(), client.width());
    QVERIFY(window.height() >= client.height());
    QCOMPARE(window.minimumSize(), client.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(client.size());
    QTRY_COMPARE(window.size(), client.size());
    QCOMPARE(window.built().controls.size(), dialog.controls.size());
    for (const ControlTemplate& control : dialog.controls) {
      QWidget* widget = window.built().widget(control.id);
      QVERIFY2(widget, qPrintable(QStringLiteral("control %1").arg(control.id)));
      QCOMPARE(widget->geometry(), ExpectedRect(window.font(), control));
    }
    // The template's arrangement: Cancel left and Start right under the bar.
    QVERIFY(window.cancelButton()->x() < window.addressLabel()->x());
    QVERIFY(window.addressLabel()->geometry().right() < window.startButton()->x());
    QVERIFY(window.progressBar()->y() > window.logBox()->geometry().bottom());
  }

  void everyTemplateBuildsInsideItsClientArea_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("caption");
    QTest::newRow("about box") << kIddAboutBox << QStringLiteral("About Orvo Firmware Updater");
    QTest::newRow("main window") << kIddMainWindow << QStringLiteral("Brivanta Firmware Updater");
    QTest::newRow("ethernet") << kIddEthernet << QStringLiteral("Ethernet Connection");
    QTest::newRow("com port") << kIddComPort << QStringLiteral("Select Virtal Com Port");
  }

  void everyTemplateBuildsInsideItsClientArea() {
    QFETCH(int, id);
    QFETCH(QString, caption);
    const DialogTemplate* dialog = FindDialogTemplate(id);
    QVERIFY(dialog);
    QWidget window;
    const BuiltDialog built = BuildDialog(window, *dialog, QIcon());
    QCOMPARE(window.windowTitle(), caption);
    QCOMPARE(built.controls.size(), dialog->controls.size());
    const QRect client(QPoint(0, 0), window.size());
    for (const auto& entry : built.controls) {
      const QString what = QStringLiteral("%1 in %2").arg(entry.widget->objectName()).arg(id);
      QVERIFY2(client.contains(entry.widget->geometry()), qPrintable(what));
      if (auto* button = qobject_cast<QPushButton*>(entry.widget)) {
        QCOMPARE(button->text(), Text(entry.control->text));
      } else if (auto* label = qobject_cast<QLabel*>(entry.widget)) {
        if (entry.control->kind == ControlKind::kStatic) {
          QCOMPARE(label->text(), Text(entry.control->text));
          // One-line statics show their whole text.
          QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                   qPrintable(what));
        }
      }
    }
  }

  void selectionWindowsShowTheSessionsModel() {
    SelectionDialog com(DialogId::kComPort, nullptr);
    QCOMPARE(com.windowTitle(), QStringLiteral("Select Virtal Com Port"));
    auto* ports = com.built().get<QComboBox>(kIdcComPorts);
    QVERIFY(ports && ports->isEditable());
    DialogSnapshot snapshot;
    snapshot.entries = {"COM9", "COM3"};
    snapshot.selected = 1;
    com.ShowSnapshot(snapshot);
    QCOMPARE(ports->count(), 2);
    QCOMPARE(ports->itemText(0), QStringLiteral("COM9"));  // in the model's order, not sorted
    QCOMPARE(ports->currentText(), QStringLiteral("COM3"));

    SelectionDialog ethernet(DialogId::kEthernet, nullptr);
    QCOMPARE(ethernet.windowTitle(), QStringLiteral("Ethernet Connection"));
    QVERIFY(!ethernet.built().widget(kIdcConfirm)->isEnabled());
    snapshot = {};
    snapshot.info_text = "DRU ID:                0102\r\n";
    ethernet.ShowSnapshot(snapshot);
    QCOMPARE(ethernet.built().get<QPlainTextEdit>(kIdcInfo)->toPlainText(),
             QStringLiteral("DRU ID:                0102\n"));
  }

  void snapshotsLeaveTheUsersViewUntilTheirContentChanges() {
    SelectionDialog com(DialogId::kComPort, nullptr);
    auto* ports = com.built().get<QComboBox>(kIdcComPorts);
    DialogSnapshot snapshot;
    snapshot.entries = {"COM9", "COM3"};
    com.ShowSnapshot(snapshot);
    QCOMPARE(com.CurrentSelection(), -1);
    ports->setCurrentIndex(1);   // the user's choice
    com.ShowSnapshot(snapshot);  // the same list, without a selection
    QCOMPARE(com.CurrentSelection(), 1);
    ports->setEditText(QStringLiteral("COM7"));  // typed text names no entry
    QCOMPARE(com.CurrentSelection(), -1);
    ports->setCurrentIndex(0);
    QCOMPARE(com.CurrentSelection(), 0);
    snapshot.entries = {"COM9", "COM3", "COM4"};
    com.ShowSnapshot(snapshot);  // a rebuilt list carries no selection
    QCOMPARE(ports->count(), 3);
    QCOMPARE(com.CurrentSelection(), -1);
    QCOMPARE(ports->currentText(), QString());

    SelectionDialog ethernet(DialogId::kEthernet, nullptr);
    ethernet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ethernet));
    auto* targets = ethernet.built().get<QComboBox>(kIdcTargets);
    auto* address = ethernet.built().get<QLineEdit>(kIdcIpAddress);
    QWidget* confirm = ethernet.built().widget(kIdcConfirm);
    auto* info = ethernet.built().get<QPlainTextEdit>(kIdcInfo);
    snapshot = {};
    snapshot.entries = {"K450", "K451", "NotInList"};
    snapshot.selected = 1;
    snapshot.status_text = "10.77.0.3";
    snapshot.confirm_enabled = true;
    for (int i = 0; i < 40; ++i) snapshot.info_text += "DRU ID:                0102\r\n";
    ethernet.ShowSnapshot(snapshot);
    QCOMPARE(targets->currentIndex(), 1);
    QCOMPARE(address->text(), QStringLiteral("10.77.0.3"));
    QVERIFY(confirm->isEnabled());
    QScrollBar* bar = info->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());  // new text shows its end

    // The target list follows the model's selection; the information box
    // stays where the user scrolled it while its text is the same.
    bar->setValue(0);
    snapshot.selected = 0;
    snapshot.status_text = "10.77.0.2";
    snapshot.confirm_enabled = false;
    ethernet.ShowSnapshot(snapshot);
    QCOMPARE(targets->currentIndex(), 0);
    QCOMPARE(address->text(), QStringLiteral("10.77.0.2"));
    QVERIFY(!confirm->isEnabled());
    QCOMPARE(bar->value(), 0);
    snapshot.info_text += "Data Seq #:         3\r\n";
    ethernet.ShowSnapshot(snapshot);
    QCOMPARE(bar->value(), bar->maximum());
  }

  void logIsReplacedWholeAndScrolledToItsEnd() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString log;
    for (int i = 0; i < 40; ++i) log += QStringLiteral("line %1\n").arg(i);
    window.ShowLog(log);
    QScrollBar* bar = window.logBox()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // What the user types is replaced at the next refresh.
    window.logBox()->setFocus();
    QTest::keyClicks(window.logBox(), QStringLiteral("typed"));
    QVERIFY(window.logBox()->toPlainText().contains(QStringLiteral("typed")));
    window.ShowLog(log + QStringLiteral("last\n"));
    QCOMPARE(window.logBox()->toPlainText(), log + QStringLiteral("last\n"));
    QCOMPARE(bar->value(), bar->maximum());
  }

  void windowOpensTallEnoughForTenLinesOfLog() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const DialogTemplate& dialog = MainWindowTemplate();
    const QRect client =
        ExpectedRect(window.font(), {0, ControlKind::kStatic, 0, 0, dialog.w, dialog.h, "", 0});
    QCOMPARE(window.width(), client.width());
    QScrollBar* bar = window.logBox()->verticalScrollBar();
    const auto lines = [](int count) {
      QString log;
      for (int i = 0; i < count; ++i) log += QStringLiteral("line %1\n").arg(i);
      return log;
    };
    // Ten lines and the empty line after the last break fit without scrolling...
    window.ShowLog(lines(MainWindow::kOpeningLogLines));
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(window.logBox()->cursorForPosition(QPoint(1, 1)).blockNumber(), 0);
    // ...and the window is no taller than that needs.
    window.ShowLog(lines(MainWindow::kOpeningLogLines + 1));
    QVERIFY(bar->maximum() > 0);
  }

  void resizingGrowsTheLogAndKeepsTheOthersAtTheirEdges() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize opening = window.size();
    std::map<int, QRect> before;
    for (const auto& entry : window.built().controls) {
      before[entry.control->id] = entry.widget->geometry();
    }
    const int dw = 240;
    const int dh = 180;
    window.resize(opening + QSize(dw, dh));
    QTRY_COMPARE(window.size(), opening + QSize(dw, dh));
    struct Move {
      int id;
      int dx, dy, grow_w, grow_h;
    };
    const Move moves[] = {
        {kIdcLog, 0, 0, dw, dh},          // takes all the new room
        {kIdcProgress, 0, dh, dw, 0},     // under the log, as wide as the window
        {kIdcAddress, dw / 2, dh, 0, 0},  // centred between the buttons
        {kIdcStart, dw, dh, 0, 0},        // bottom right
        {kIdCancel, 0, dh, 0, 0},         // bottom left
    };
    for (const Move& move : moves) {
      const QRect was = before.at(move.id);
      const QRect expected(was.x() + move.dx, was.y() + move.dy, was.width() + move.grow_w,
                           was.height() + move.grow_h);
      QVERIFY2(window.built().widget(move.id)->geometry() == expected,
               qPrintable(QStringLiteral("control %1").arg(move.id)));
    }
    // The template's order from top to bottom and left to right stays.
    QVERIFY(window.progressBar()->y() > window.logBox()->geometry().bottom());
    QVERIFY(window.cancelButton()->geometry().right() < window.addressLabel()->x());
    QVERIFY(window.addressLabel()->geometry().right() < window.startButton()->x());

    // Back at the opening size everything is where it was; smaller than the
    // template it does not go.
    window.resize(opening);
    QTRY_COMPARE(window.size(), opening);
    for (const auto& entry : window.built().controls) {
      QCOMPARE(entry.widget->geometry(), before.at(entry.control->id));
    }
    window.resize(QSize(40, 20));
    QTRY_COMPARE(window.size(), window.minimumSize());
  }

  void logFollowsNewLinesUnlessScrolledUp() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString log;
    for (int i = 0; i < 60; ++i) log += QStringLiteral("line %1\n").arg(i);
    window.ShowLog(log);
    QScrollBar* bar = window.logBox()->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolled up, with a line selected: new lines neither move the view
    // nor drop the selection.
    bar->setValue(5);
    QTextCursor selection(window.logBox()->document()->findBlockByNumber(7));
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    window.logBox()->setTextCursor(selection);
    bar->setValue(5);
    const int old_maximum = bar->maximum();
    log += QStringLiteral("line 60\nline 61\n");
    window.ShowLog(log);
    QCOMPARE(window.logBox()->toPlainText(), log);
    QVERIFY(bar->maximum() > old_maximum);
    QCOMPARE(bar->value(), 5);
    QCOMPARE(window.logBox()->textCursor().selectedText(), QStringLiteral("line 7"));

    // Back at the end, it follows again.
    bar->setValue(bar->maximum());
    log += QStringLiteral("line 62\n");
    window.ShowLog(log);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(window.logBox()->cursorForPosition(QPoint(1, 1)).blockNumber() > 50);

    // A new run's log (emptied at "Start") replaces the old one.
    window.ShowLog(QString());
    window.ShowLog(QStringLiteral("Connecting to System!\n"));
    QCOMPARE(window.logBox()->toPlainText(), QStringLiteral("Connecting to System!\n"));
    QCOMPARE(bar->value(), bar->maximum());
  }

  void progressBarShowsItsPercentage_data() {
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << 100 << 0 << QStringLiteral("0%");
    QTest::newRow("under way") << 0 << 100 << 40 << QStringLiteral("40%");
    QTest::newRow("done") << 0 << 100 << 100 << QStringLiteral("100%");
    QTest::newRow("other range") << 0 << 200 << 50 << QStringLiteral("25%");
  }

  void progressBarShowsItsPercentage() {
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, pos);
    QFETCH(QString, text);
    MainWindow window;
    QVERIFY(window.progressBar()->isTextVisible());
    window.SetProgressRange(low, high);
    window.SetProgressPos(pos);
    QCOMPARE(window.progressBar()->text(), text);
  }

  void fastPacingIsOffByDefaultAndKeptInTheSettingsFile() {
    QTemporaryDir dir;
    // The folder does not exist yet, as on a first run.
    const QString file = dir.filePath(QStringLiteral("config/orvo-updater/orvo-updater.ini"));
    {
      MainWindow window;
      QAction* fast = window.fastPacingAction();
      QVERIFY(fast && fast->isCheckable());
      QCOMPARE(fast->text(), QStringLiteral("Fast pacing"));
      QVERIFY(window.actions().contains(fast));
      QVERIFY(!fast->isChecked());
      QCOMPARE(window.pacing(), Pacing::kExact);
      // Reading a missing file leaves it off and writes nothing.
      window.fastPacing().UseFile(file);
      QVERIFY(!fast->isChecked());
      QVERIFY(!QFile::exists(file));
      fast->trigger();
      QCOMPARE(window.pacing(), Pacing::kFast);
    }
    {
      MainWindow window;
      QVERIFY(!window.fastPacingAction()->isChecked());  // no file, no setting
      window.fastPacing().UseFile(file);
      QVERIFY(window.fastPacingAction()->isChecked());
      QCOMPARE(window.pacing(), Pacing::kFast);
      window.fastPacingAction()->trigger();
    }
    MainWindow window;
    window.fastPacing().UseFile(file);
    QVERIFY(!window.fastPacingAction()->isChecked());
    QCOMPARE(window.pacing(), Pacing::kExact);
  }

  void aSettingThatCannotBeSavedIsReported() {
    QTemporaryDir dir;
    // The settings folder's place is taken by a file: nothing can be written.
    QFile blocker(dir.filePath(QStringLiteral("config")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = dir.filePath(QStringLiteral("config/orvo-updater.ini"));
    MainWindow window;
    window.fastPacing().UseFile(file);
    QVERIFY(window.findChildren<QMessageBox*>().isEmpty());
    window.fastPacingAction()->trigger();
    QCOMPARE(window.pacing(), Pacing::kFast);
    const auto boxes = window.findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.front()->text().startsWith(QStringLiteral("The setting could not be saved in ")));
    QVERIFY(boxes.front()->text().contains(QStringLiteral("orvo-updater.ini")));
  }

  void enterPressesStartEvenFromTheLogBox() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy starts(&window, &MainWindow::startClicked);
    window.logBox()->setFocus();
    QTest::keyClick(window.logBox(), Qt::Key_Return);
    QCOMPARE(starts.count(), 1);
    QVERIFY(!window.logBox()->toPlainText().contains(QLatin1Char('\n')));
    window.EnableStart(false);
    QTest::keyClick(window.logBox(), Qt::Key_Return);
    QCOMPARE(starts.count(), 1);
  }

  void aboutBoxFromTheMenuEntryAndF1() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction* about = window.aboutAction();
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("&About Orvo Firmware Updater..."));
    QCOMPARE(about->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(window.contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(window.actions().contains(about));

    QTest::keyClick(&window, Qt::Key_F1);
    AboutDialog* box = window.aboutDialog();
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("About Orvo Firmware Updater"));
    auto* text = qobject_cast<QLabel*>(box->built().widget(kIdcStatic));
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Orvo Firmware Updater Version 1.0"));
    auto* icon = qobject_cast<QLabel*>(box->built().widget(kIdrMainFrame));
    QVERIFY(icon && !icon->pixmap().isNull());
    auto* ok = box->built().get<QPushButton>(kIdOk);
    QVERIFY(ok && ok->isDefault());
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    for (const ControlTemplate& control : AboutBoxTemplate().controls) {
      if (control.kind == ControlKind::kIcon) continue;
      QCOMPARE(box->built().widget(control.id)->geometry(), ExpectedRect(box->font(), control));
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(!box->isVisible());
    QCOMPARE(box->result(), int(QDialog::Accepted));
    QVERIFY(window.isVisible());
  }
};

namespace test {
int RunMainWindowTests(int argc, char** argv) {
  MainWindowTest tests;
  return QTest::qExec(&tests, argc, argv);
}
}  // namespace test

}  // namespace orvo

#include "main_window_test.moc"
