#include "gui/edge_layout.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace orvo {
namespace {

// One axis: the start and length of a control in a window grown by `grown`.
void PlaceAxis(int& start, int& length, bool near, bool far, int grown) {
  if (near && far) {
    length += grown;
  } else if (far) {
    start += grown;
  } else if (!near) {
    start += grown / 2;
  }
}

}  // namespace

EdgeLayout::EdgeLayout(QWidget& window) : QObject(&window), window_(window) {
  base_size_ = window.size();
  window.installEventFilter(this);
}

void EdgeLayout::Pin(QWidget* widget, unsigned edges) {
  if (!widget) return;
  // Pinned at the window's present size, which every later size is measured against.
  if (pinned_.empty()) base_size_ = window_.size();
  pinned_.push_back({widget, widget->geometry(), edges});
}

QRect EdgeLayout::Place(const QRect& base, unsigned edges, QSize from, QSize to) {
  int x = base.x();
  int width = base.width();
  int y = base.y();
  int height = base.height();
  PlaceAxis(x, width, edges & edge::kLeft, edges & edge::kRight, to.width() - from.width());
  PlaceAxis(y, height, edges & edge::kTop, edges & edge::kBottom, to.height() - from.height());
  return QRect(x, y, std::max(0, width), std::max(0, height));
}

void EdgeLayout::Fit() {
  Apply(window_.size());
}

bool EdgeLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Resize) Apply(window_.size());
  return QObject::eventFilter(watched, event);
}

void EdgeLayout::Apply(QSize size) {
  for (const Pinned& entry : pinned_) {
    entry.widget->setGeometry(Place(entry.base, entry.edges, base_size_, size));
  }
}

}  // namespace orvo
