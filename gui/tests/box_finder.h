#pragma once

#include <QApplication>
#include <QMessageBox>

namespace orvo::test {

// The message box that is up, or null.
inline QMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box && box->isVisible()) return box;
  }
  return nullptr;
}

}  // namespace orvo::test
