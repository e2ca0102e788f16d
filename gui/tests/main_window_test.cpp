// The windows against their templates: captions, texts, default buttons and
// the positions the dialog units give with the font's metrics.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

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

    // Every control sits where its dialog units put it.
    const DialogTemplate& dialog = MainWindowTemplate();
    QCOMPARE(window.built().controls.size(), dialog.controls.size());
    for (const ControlTemplate& control : dialog.controls) {
      QWidget* widget = window.built().widget(control.id);
      QVERIFY2(widget, qPrintable(QStringLiteral("control %1").arg(control.id)));
      QCOMPARE(widget->geometry(), ExpectedRect(window.font(), control));
    }
    const QRect client =
        ExpectedRect(window.font(), {0, ControlKind::kStatic, 0, 0, dialog.w, dialog.h, "", 0});
    QCOMPARE(window.size(), client.size());
    QCOMPARE(window.minimumSize(), window.maximumSize());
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
