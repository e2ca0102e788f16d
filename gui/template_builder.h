#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QWidget>
#include <vector>

#include "resources/dialog_templates.h"

namespace orvo {

// Pixels per four horizontal and per eight vertical dialog units: the average
// width of the dialog font's letters and the font's height.
struct DialogBaseUnits {
  int cx = 0;
  int cy = 0;
};

QFont DialogFont(const DialogTemplate& dialog);
DialogBaseUnits BaseUnitsFor(const QFont& font);
// Dialog units to pixels, rounded to the nearest pixel.
QRect DialogUnitsToPixels(DialogBaseUnits base, int x, int y, int w, int h);

// The widgets a template made, in template order.
struct BuiltDialog {
  struct Control {
    const ControlTemplate* control;
    QWidget* widget;
  };
  DialogBaseUnits base;
  std::vector<Control> controls;

  // First widget of the control `id`; null when the template has none.
  QWidget* widget(int id) const;
  template <class W>
  W* get(int id) const {
    return qobject_cast<W*>(widget(id));
  }
};

// Turns `window` into the template's dialog: caption, font, window flags,
// fixed client size and one child widget per control, positioned from the
// dialog units. `icon` fills the icon controls.
BuiltDialog BuildDialog(QWidget& window, const DialogTemplate& dialog, const QIcon& icon);

// Object name of a control's widget ("control_1003"; "static_<n>" for
// unnamed statics).
QString ControlObjectName(const ControlTemplate& control, int index);

}  // namespace orvo
