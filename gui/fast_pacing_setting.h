#pragma once

#include <QObject>
#include <QString>

#include "app/session_options.h"

class QAction;
class QWidget;

namespace orvo {

// The window's "Fast pacing" entry: checkable, off by default, and kept in
// a settings file between runs once the window is given one. The window
// hands its pacing to the session at "Start"; an update that runs keeps the
// pacing it started with.
class FastPacingSetting : public QObject {
 public:
  // Adds the entry to `window`'s actions (its right-click menu).
  explicit FastPacingSetting(QWidget& window);

  QAction* action() const { return action_; }
  Pacing pacing() const;

  // Reads the setting from `file` (an INI file; a missing one means off) and
  // writes every change of the entry to it; a change that cannot be written
  // opens a warning box. Without a file (or with an empty
  // name) the setting lasts as long as the window.
  void UseFile(const QString& file);
  // The user's file: "orvo-updater.ini" in the system's per-user
  // configuration folder for the program; empty when the system names none.
  static QString DefaultFile();

 private:
  void Save(bool checked) const;

  QAction* action_ = nullptr;
  QString file_;
};

}  // namespace orvo
