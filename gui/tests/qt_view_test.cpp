// The view's calls come from the engine thread and land on the window.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <thread>

#include "gui/main_window.h"
#include "gui/qt_view.h"
#include "gui/selection_dialog.h"
#include "gui/tests/box_finder.h"
#include "gui/tests/gui_tests.h"

// QTest stores the values of a data table as QVariant, so the enums used as columns need a
// metatype. The macro specializes a Qt template, so it stands outside namespace orvo and ahead of
// the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(orvo::BoxIcon)
Q_DECLARE_METATYPE(orvo::BoxButtons)
Q_DECLARE_METATYPE(orvo::BoxAnswer)
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace orvo {

// A box request made on another thread, with its answer.
class BoxOnThread {
 public:
  // The request is copied into the thread, but the view is held by reference and must outlive this
  // object; the tests declare it first.
  BoxOnThread(QtView& view, MessageBoxRequest request)
      : thread_([this, &view, request] {
          // The answer is stored before the atomic flag, so a caller that has seen done() return
          // true can read the plain answer_ field without a race.
          answer_ = view.ShowMessageBox(request);
          done_ = true;
        }) {}
  // Joining blocks until ShowMessageBox returns, so the box must have been answered or the stop
  // requested by then.
  ~BoxOnThread() { thread_.join(); }
  bool done() const { return done_; }
  BoxAnswer answer() const { return answer_; }

 private:
  std::atomic<bool> done_{false};
  BoxAnswer answer_ = BoxAnswer::kOk;
  // Declared last because members are built in this order: the thread writes done_ and answer_ as
  // soon as it starts, and both must already exist.
  std::thread thread_;
};

// Each test lets a second thread play the engine while the test's own thread owns the window. The
// QTRY macros run the event loop on that thread, which is what lets the view's calls arrive; a
// plain check does not wait for them.
class QtViewTest : public QObject {
  Q_OBJECT

 private slots:
  void boxFromTheEngineThreadReturnsTheAnswer_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<BoxIcon>("icon");
    QTest::addColumn<BoxButtons>("buttons");
    // The button travels as an int and is cast back to a StandardButton for the click.
    QTest::addColumn<int>("press");
    QTest::addColumn<QString>("shownCaption");
    QTest::addColumn<QMessageBox::Icon>("shownIcon");
    QTest::addColumn<BoxAnswer>("answer");
    using B = QMessageBox;
    QTest::newRow("warning ok") << "Warning" << BoxIcon::kWarning << BoxButtons::kOk << int(B::Ok)
                                << "Warning" << B::Warning << BoxAnswer::kOk;
    QTest::newRow("question yes") << "Confirming" << BoxIcon::kQuestion << BoxButtons::kYesNo
                                  << int(B::Yes) << "Confirming" << B::Question << BoxAnswer::kYes;
    QTest::newRow("question no") << "Confirming" << BoxIcon::kQuestion << BoxButtons::kYesNo
                                 << int(B::No) << "Confirming" << B::Question << BoxAnswer::kNo;
    QTest::newRow("error") << "Error" << BoxIcon::kError << BoxButtons::kOk << int(B::Ok) << "Error"
                           << B::Critical << BoxAnswer::kOk;
    QTest::newRow("information") << "User Action" << BoxIcon::kInformation << BoxButtons::kOk
                                 << int(B::Ok) << "User Action" << B::Information << BoxAnswer::kOk;
    // With an empty caption the box is expected to carry the program's name as its title, and no
    // icon.
    QTest::newRow("application box") << "" << BoxIcon::kNone << BoxButtons::kOk << int(B::Ok)
                                     << "orvo-updater" << B::NoIcon << BoxAnswer::kOk;
  }

  void boxFromTheEngineThreadReturnsTheAnswer() {
    QFETCH(QString, caption);
    QFETCH(BoxIcon, icon);
    QFETCH(BoxButtons, buttons);
    QFETCH(int, press);
    QFETCH(QString, shownCaption);
    QFETCH(QMessageBox::Icon, shownIcon);
    QFETCH(BoxAnswer, answer);

    MainWindow window;
    window.show();
    StopSignal stop;
    QtView view(window, stop);
    BoxOnThread request(
        view, {caption.toStdString(), " 1. Close this program.\r\n 2. Retry.", icon, buttons});
    // Waiting here runs the event loop, so the box can open while the other thread stays inside
    // ShowMessageBox.
    QTRY_VERIFY(test::OpenBox());
    QMessageBox* box = test::OpenBox();
    QVERIFY(!request.done());  // the engine waits for the answer
    QCOMPARE(box->windowTitle(), shownCaption);
    QCOMPARE(box->icon(), shownIcon);
    // The request's "\r\n" must arrive as a single "\n".
    QCOMPARE(box->text(), QStringLiteral(" 1. Close this program.\n 2. Retry."));
    // The single button is converted explicitly so that both branches have the flags type that Yes
    // | No yields.
    const auto expected = buttons == BoxButtons::kYesNo
                              ? (QMessageBox::Yes | QMessageBox::No)
                              : QMessageBox::StandardButtons(QMessageBox::Ok);
    QCOMPARE(box->standardButtons(), expected);
    QVERIFY(box->isModal());
    QTest::mouseClick(box->button(static_cast<QMessageBox::StandardButton>(press)), Qt::LeftButton);
    QTRY_VERIFY(request.done());
    QCOMPARE(request.answer(), answer);
  }

  // A stop gives a waiting Yes/No box the answer No, and an OK box requested afterwards the answer
  // OK.
  void stopEndsAWaitForAnAnswer() {
    MainWindow window;
    StopSignal stop;
    QtView view(window, stop);
    BoxOnThread request(view, {"Confirming", "?", BoxIcon::kQuestion, BoxButtons::kYesNo});
    QTRY_VERIFY(test::OpenBox());
    stop.RequestStop();
    QTRY_VERIFY_WITH_TIMEOUT(request.done(), 2000);
    QCOMPARE(request.answer(), BoxAnswer::kNo);
    // The stop released only the waiting thread; the box itself is still open and is closed here.
    test::OpenBox()->close();
    // Once stopped, a box is not even shown.
    QCOMPARE(view.ShowMessageBox({"Warning", "x", BoxIcon::kWarning, BoxButtons::kOk}),
             BoxAnswer::kOk);
  }

  void viewCallsFromAnotherThreadReachTheWindow() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    StopSignal stop;
    QtView view(window, stop);
    std::thread engine([&view] {
      view.SetProgressRange(0, 100);
      view.ShowLog("Connecting to System!\r\n");
      // ShowLog replaces the whole text and does not append: after both calls "Connecting to
      // System!" is expected once.
      view.ShowLog("Connecting to System!\r\nEnablement!\r\n");
      view.SetProgressPos(40);
      view.SetAddressLabel("Processing Address: 01C40");
      view.EnableStart(false);
      // Hiding the window comes last, so once it is seen hidden, the calls before it have landed
      // and need no waiting of their own.
      view.ShowMainWindow(false);
    });
    // This join blocks the window's thread, so none of the calls above may wait for the window to
    // carry them out.
    engine.join();
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.logBox()->toPlainText(),
             QStringLiteral("Connecting to System!\nEnablement!\n"));
    QCOMPARE(window.progressBar()->value(), 40);
    QCOMPARE(window.addressLabel()->text(), QStringLiteral("Processing Address: 01C40"));
    QVERIFY(!window.startButton()->isEnabled());

    std::thread later([&view] {
      view.OpenDialog(DialogId::kComPort);
      view.EndDialog(DialogId::kComPort, 2);
      // Showing the window again marks the end of this batch: by then the dialog has been created
      // and ended, so it must exist but be hidden.
      view.ShowMainWindow(true);
    });
    later.join();
    QTRY_VERIFY(window.isVisible());
    QVERIFY(window.selection(DialogId::kComPort));
    QVERIFY(!window.selection(DialogId::kComPort)->isVisible());
  }
};

namespace test {
int RunQtViewTests(int argc, char** argv) {
  QtViewTest tests;
  return QTest::qExec(&tests, argc, argv);
}
}  // namespace test

}  // namespace orvo

#include "qt_view_test.moc"
