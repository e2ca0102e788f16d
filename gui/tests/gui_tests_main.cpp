#include <QApplication>

#include "gui/app_icon.h"
#include "gui/tests/gui_tests.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvo-updater"));
  QApplication::setWindowIcon(orvo::AppIcon());
  int failed = 0;
  failed += orvo::test::RunMainWindowTests(argc, argv);
  failed += orvo::test::RunQtViewTests(argc, argv);
  failed += orvo::test::RunDesktopAppTests(argc, argv);
  failed += orvo::test::RunWindowUpdateTests(argc, argv);
  failed += orvo::test::RunSelectionWindowTests(argc, argv);
  return failed == 0 ? 0 : 1;
}
