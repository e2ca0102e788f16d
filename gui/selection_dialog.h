#pragma once

#include <QDialog>
#include <functional>

#include "app/view.h"
#include "gui/dialog_action.h"
#include "gui/template_builder.h"

class QComboBox;

namespace orvo {

// The COM-port selection and Ethernet target windows. They show what the
// session's dialog model holds; the session opens, refreshes and ends them.
// The user's clicks and keys go to `on_action`; the window never ends
// itself, the session's end of the dialog hides it.
class SelectionDialog : public QDialog {
 public:
  using ActionHandler = std::function<void(DialogAction action, int index)>;

  SelectionDialog(DialogId id, QWidget* parent, ActionHandler on_action = {});

  DialogId id() const { return id_; }
  const BuiltDialog& built() const { return built_; }
  // Shows a fresh snapshot of the session's model.
  void ShowSnapshot(const DialogSnapshot& snapshot);
  // The list entry the user has selected; -1 for none, or when the edit
  // field holds a text that is not the selected entry's.
  int CurrentSelection() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QComboBox* List() const;
  void Act(DialogAction action, int index = -1);

  DialogId id_;
  BuiltDialog built_;
  ActionHandler on_action_;
};

const DialogTemplate& TemplateFor(DialogId id);

}  // namespace orvo
