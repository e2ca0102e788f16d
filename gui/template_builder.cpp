#include "gui/template_builder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace orvo {
namespace {

// Size of an icon control: the system's large icon, as a static icon control
// resizes itself to it.
constexpr int kIconPixels = 32;

int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::WindowFlags FlagsFor(std::uint32_t styles) {
  using namespace window_style;
  Qt::WindowFlags flags = (styles & kAppWindow) ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint;
  if (styles & kCaption) flags |= Qt::WindowTitleHint;
  if (styles & kSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (styles & kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

// A multi-line edit box without "want return" leaves Enter to its dialog,
// which presses the default button.
class EnterToDialog : public QObject {
 public:
  EnterToDialog(QWidget& dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          key->modifiers() == Qt::NoModifier) {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(&dialog_, &copy);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget& dialog_;
};

QWidget* MakeEdit(QWidget& parent, const ControlTemplate& control) {
  if (control.styles & style::kMultiLine) {
    auto* edit = new QPlainTextEdit(&parent);
    edit->installEventFilter(new EnterToDialog(parent, edit));
    // Automatic horizontal scrolling: lines are not wrapped.
    edit->setLineWrapMode((control.styles & style::kAutoHScroll) ? QPlainTextEdit::NoWrap
                                                                 : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy((control.styles & style::kVScroll) ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setReadOnly(control.styles & style::kReadOnly);
    if (!(control.styles & style::kBorder)) edit->setFrameShape(QFrame::NoFrame);
    edit->setPlainText(ToQString(control.text));
    return edit;
  }
  auto* edit = new QLineEdit(ToQString(control.text), &parent);
  edit->setReadOnly(control.styles & style::kReadOnly);
  edit->setFrame(control.styles & style::kBorder);
  return edit;
}

QWidget* MakeControl(QWidget& parent, const ControlTemplate& control, const QIcon& icon) {
  switch (control.kind) {
    case ControlKind::kEdit:
      return MakeEdit(parent, control);
    case ControlKind::kProgress: {
      auto* bar = new QProgressBar(&parent);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::kStatic: {
      auto* label = new QLabel(ToQString(control.text), &parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setTextFormat(Qt::PlainText);
      return label;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(ToQString(control.text), &parent);
      button->setDefault(control.styles & style::kDefault);
      return button;
    }
    case ControlKind::kComboBox: {
      auto* combo = new QComboBox(&parent);
      combo->setEditable(control.styles & style::kDropDown);
      // Entries go in at the positions given; the list never sorts itself.
      combo->setInsertPolicy(QComboBox::NoInsert);
      return combo;
    }
    case ControlKind::kIcon: {
      auto* label = new QLabel(&parent);
      label->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
      return label;
    }
  }
  return new QWidget(&parent);
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialog) {
  QFont font(ToQString(dialog.font));
  font.setPointSize(dialog.point_size);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogBaseUnits BaseUnitsFor(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width of the 52 letters, rounded as the Windows dialog
  // manager rounds it; the height is the font's full line height.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogBaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(DialogBaseUnits base, int x, int y, int w, int h) {
  return QRect(MulDiv(x, base.cx, 4), MulDiv(y, base.cy, 8), MulDiv(w, base.cx, 4),
               MulDiv(h, base.cy, 8));
}

QWidget* BuiltDialog::widget(int id) const {
  for (const Control& entry : controls) {
    if (entry.control->id == id) return entry.widget;
  }
  return nullptr;
}

QString ControlObjectName(const ControlTemplate& control, int index) {
  return control.id == kIdcStatic ? QStringLiteral("static_%1").arg(index)
                                  : QStringLiteral("control_%1").arg(control.id);
}

BuiltDialog BuildDialog(QWidget& window, const DialogTemplate& dialog, const QIcon& icon) {
  BuiltDialog built;
  const QFont font = DialogFont(dialog);
  window.setFont(font);
  window.setWindowFlags(FlagsFor(dialog.styles));
  window.setWindowTitle(ToQString(dialog.caption));
  if (!icon.isNull()) window.setWindowIcon(icon);
  built.base = BaseUnitsFor(font);
  const QRect client = DialogUnitsToPixels(built.base, 0, 0, dialog.w, dialog.h);
  // A modal frame cannot be resized.
  window.setFixedSize(client.size());

  int index = 0;
  for (const ControlTemplate& control : dialog.controls) {
    QWidget* widget = MakeControl(window, control, icon);
    widget->setObjectName(ControlObjectName(control, index++));
    widget->setFont(font);
    QRect rect = DialogUnitsToPixels(built.base, control.x, control.y, control.w, control.h);
    if (control.kind == ControlKind::kComboBox) {
      // The template's height is the dropped list's; the closed box is one line.
      rect.setHeight(widget->sizeHint().height());
    } else if (control.kind == ControlKind::kIcon) {
      rect.setSize(QSize(kIconPixels, kIconPixels));
    }
    widget->setGeometry(rect);
    if (control.styles & style::kDisabled) widget->setEnabled(false);
    if (control.kind == ControlKind::kButton || control.kind == ControlKind::kEdit ||
        control.kind == ControlKind::kComboBox) {
      widget->setFocusPolicy((control.styles & style::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    }
    built.controls.push_back({&control, widget});
  }
  return built;
}

}  // namespace orvo
