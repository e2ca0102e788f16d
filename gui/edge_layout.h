#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace orvo {

// The edges of its window a control keeps its distance to. Pinned to both
// edges of an axis it stretches with the window; pinned to neither it keeps
// its centre at the same share of the window.
namespace edge {
inline constexpr unsigned kLeft = 1;
inline constexpr unsigned kTop = 2;
inline constexpr unsigned kRight = 4;
inline constexpr unsigned kBottom = 8;
inline constexpr unsigned kAll = kLeft | kTop | kRight | kBottom;
}  // namespace edge

// Moves and stretches a window's controls when the window is resized, from
// the geometry they had when they were pinned: at that size every control is
// exactly where it was placed.
class EdgeLayout : public QObject {
 public:
  explicit EdgeLayout(QWidget& window);

  // Keeps `widget` at its present distance to `edges` of the window.
  void Pin(QWidget* widget, unsigned edges);
  // Places every pinned control for the window's present size (a hidden
  // window gets its resize event only when it is shown).
  void Fit();
  // Where a control pinned at `base` inside a window of `from` goes in a
  // window of `to`.
  static QRect Place(const QRect& base, unsigned edges, QSize from, QSize to);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Pinned {
    QWidget* widget;
    QRect base;
    unsigned edges;
  };
  void Apply(QSize size);

  QWidget& window_;
  QSize base_size_;
  std::vector<Pinned> pinned_;
};

}  // namespace orvo
