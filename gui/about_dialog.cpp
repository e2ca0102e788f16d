#include "gui/about_dialog.h"

#include <QPushButton>

#include "gui/app_icon.h"

namespace orvo {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  built_ = BuildDialog(*this, AboutBoxTemplate(), AppIcon());
  if (auto* ok = built_.get<QPushButton>(kIdOk)) {
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
}

}  // namespace orvo
