#include "gui/fast_pacing_setting.h"

#include <QAction>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace orvo {
namespace {

const QString kFastPacingKey = QStringLiteral("pacing/fast");

}  // namespace

FastPacingSetting::FastPacingSetting(QWidget& window) : QObject(&window) {
  action_ = new QAction(tr("Fast pacing"), &window);
  action_->setCheckable(true);
  action_->setChecked(false);
  action_->setToolTip(
      tr("Send each request as soon as the unit has answered the previous one (from the next "
         "Start)"));
  connect(action_, &QAction::toggled, this, &FastPacingSetting::Save);
  window.addAction(action_);
}

Pacing FastPacingSetting::pacing() const {
  return action_->isChecked() ? Pacing::kFast : Pacing::kExact;
}

void FastPacingSetting::UseFile(const QString& file) {
  // Read before the file is named, so that taking its value does not write it back.
  file_.clear();
  if (file.isEmpty()) return;
  const QSettings settings(file, QSettings::IniFormat);
  action_->setChecked(settings.value(kFastPacingKey, false).toBool());
  file_ = file;
}

QString FastPacingSetting::DefaultFile() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QStringLiteral("orvo-updater.ini"));
}

void FastPacingSetting::Save(bool checked) const {
  if (file_.isEmpty()) return;
  QSettings settings(file_, QSettings::IniFormat);
  settings.setValue(kFastPacingKey, checked);
  settings.sync();
  if (settings.status() == QSettings::NoError) return;
  // Say so rather than let the user find the setting gone at the next run;
  // the entry still holds for this window.
  auto* window = qobject_cast<QWidget*>(parent());
  auto* box = new QMessageBox(
      QMessageBox::Warning, tr("Orvo Firmware Updater"),
      tr("The setting could not be saved in %1. It holds until the window is closed.")
          .arg(QDir::toNativeSeparators(file_)),
      QMessageBox::Ok, window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace orvo
