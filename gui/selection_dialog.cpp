#include "gui/selection_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "gui/app_icon.h"
#include "gui/message_box.h"

namespace orvo {
namespace {

bool IsEnter(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() == Qt::NoModifier || key.modifiers() == Qt::KeypadModifier);
}

}  // namespace

const DialogTemplate& TemplateFor(DialogId id) {
  return id == DialogId::kComPort ? ComPortTemplate() : EthernetTemplate();
}

SelectionDialog::SelectionDialog(DialogId id, QWidget* parent, ActionHandler on_action)
    : QDialog(parent), id_(id), on_action_(std::move(on_action)) {
  built_ = BuildDialog(*this, TemplateFor(id), AppIcon());
  if (id_ == DialogId::kComPort) {
    auto* connect = built_.get<QPushButton>(kIdcConnect);
    // Enter presses "Connect" with the current selection, as a default push
    // button would. The template has no default button: there Enter ended the
    // dialog without a status its owner would ever see.
    connect->setDefault(true);
    QObject::connect(connect, &QPushButton::clicked, this,
                     [this] { Act(DialogAction::kConnect, CurrentSelection()); });
    QObject::connect(built_.get<QPushButton>(kIdcTryLater), &QPushButton::clicked, this,
                     [this] { Act(DialogAction::kTryLater); });
  } else {
    // Enter as the dialog manager gives it: a focused button takes it,
    // anywhere else it is OK. Qt would make the first button the default.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
    // Only the user's choices are posted, not the selections the model sets.
    QObject::connect(List(), &QComboBox::activated, this,
                     [this](int index) { Act(DialogAction::kSelect, index); });
    QObject::connect(built_.get<QPushButton>(kIdcConfirm), &QPushButton::clicked, this,
                     [this] { Act(DialogAction::kConfirm); });
    QObject::connect(built_.get<QPushButton>(kIdcStop), &QPushButton::clicked, this,
                     [this] { Act(DialogAction::kStop); });
  }
}

QComboBox* SelectionDialog::List() const {
  return built_.get<QComboBox>(id_ == DialogId::kComPort ? kIdcComPorts : kIdcTargets);
}

void SelectionDialog::Act(DialogAction action, int index) {
  if (on_action_) on_action_(action, index);
}

int SelectionDialog::CurrentSelection() const {
  const QComboBox* combo = List();
  const int index = combo->currentIndex();
  if (index < 0) return -1;
  if (combo->isEditable() && combo->currentText() != combo->itemText(index)) return -1;
  return index;
}

void SelectionDialog::ShowSnapshot(const DialogSnapshot& snapshot) {
  if (QComboBox* combo = List()) {
    QStringList entries;
    for (const std::string& entry : snapshot.entries) entries << DisplayText(entry);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    const bool rebuilt = shown != entries;
    if (rebuilt) {
      const QSignalBlocker quiet(combo);
      combo->clear();
      combo->addItems(entries);
    }
    // The COM-port list is only sent when it was rebuilt, and then carries
    // no selection: the user's selection lives in the window until then. The
    // target list shows the selection the model holds.
    if (rebuilt || id_ == DialogId::kEthernet) {
      const int selected = snapshot.selected < combo->count() ? snapshot.selected : -1;
      if (combo->currentIndex() != selected) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(selected);
      }
    }
  }
  if (auto* address = built_.get<QLineEdit>(kIdcIpAddress)) {
    const QString text = DisplayText(snapshot.status_text);
    if (address->text() != text) address->setText(text);
  }
  if (QWidget* confirm = built_.widget(kIdcConfirm); confirm && id_ == DialogId::kEthernet) {
    confirm->setEnabled(snapshot.confirm_enabled);
  }
  if (auto* info = built_.get<QPlainTextEdit>(kIdcInfo)) {
    const QString text = DisplayText(snapshot.info_text);
    // Only new text moves the box: it then shows its end.
    if (info->toPlainText() != text) {
      info->setPlainText(text);
      info->verticalScrollBar()->setValue(info->verticalScrollBar()->maximum());
    }
  }
}

void SelectionDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // The COM-port window ignores Esc; the target window ends with Cancel.
    if (id_ == DialogId::kEthernet) Act(DialogAction::kCancel);
    event->accept();
    return;
  }
  if (IsEnter(*event) && id_ == DialogId::kEthernet) {
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button && button->isEnabled()) {
      button->click();
    } else {
      Act(DialogAction::kOk);
    }
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void SelectionDialog::closeEvent(QCloseEvent* event) {
  // The close box: the session ends the dialog and hides the window.
  Act(id_ == DialogId::kComPort ? DialogAction::kClose : DialogAction::kCancel);
  event->ignore();
}

}  // namespace orvo
