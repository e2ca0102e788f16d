// orvo-updater: the desktop program. It reads no command line; the package
// is "zufa.eec" in the working directory.
#include <QApplication>
#include <filesystem>

#include "gui/app_icon.h"
#include "gui/desktop_app.h"

namespace {

constexpr const char* kApplicationName = "orvo-updater";

}  // namespace

int main(int /*argc*/, char** argv) {
  // Only the program's name reaches Qt: no argument is read, not even Qt's own.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  QApplication::setWindowIcon(orvo::AppIcon());
  QApplication::setQuitOnLastWindowClosed(false);

  orvo::DesktopApp desktop([](orvo::Clock& clock, orvo::StopSignal& stop) {
    std::error_code ec;
    return std::make_unique<orvo::BasicPlatform>(clock, stop, std::filesystem::current_path(ec),
                                                 kApplicationName);
  });
  QObject::connect(&desktop.window(), &orvo::MainWindow::closed, &app, &QApplication::quit);
  desktop.Start();
  return QApplication::exec();
}
