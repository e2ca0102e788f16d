#pragma once

#include <QDialog>

#include "gui/template_builder.h"

namespace orvo {

// The about box, built from its template; it has no handlers of its own.
class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent);
  const BuiltDialog& built() const { return built_; }

 private:
  BuiltDialog built_;
};

}  // namespace orvo
