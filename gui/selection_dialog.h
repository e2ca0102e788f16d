#pragma once

#include <QDialog>

#include "app/view.h"
#include "gui/template_builder.h"

namespace orvo {

// The COM-port selection and Ethernet target windows. They show what the
// session's dialog model holds; the session opens, refreshes and ends them.
class SelectionDialog : public QDialog {
 public:
  SelectionDialog(DialogId id, QWidget* parent);

  DialogId id() const { return id_; }
  const BuiltDialog& built() const { return built_; }
  // Shows a fresh snapshot of the session's model.
  void ShowSnapshot(const DialogSnapshot& snapshot);

 private:
  DialogId id_;
  BuiltDialog built_;
};

const DialogTemplate& TemplateFor(DialogId id);

}  // namespace orvo
