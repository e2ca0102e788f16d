#include "gui/selection_dialog.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "gui/app_icon.h"
#include "gui/message_box.h"

namespace orvo {

const DialogTemplate& TemplateFor(DialogId id) {
  return id == DialogId::kComPort ? ComPortTemplate() : EthernetTemplate();
}

SelectionDialog::SelectionDialog(DialogId id, QWidget* parent) : QDialog(parent), id_(id) {
  built_ = BuildDialog(*this, TemplateFor(id), AppIcon());
}

void SelectionDialog::ShowSnapshot(const DialogSnapshot& snapshot) {
  const int list_id = id_ == DialogId::kComPort ? kIdcComPorts : kIdcTargets;
  if (auto* combo = built_.get<QComboBox>(list_id)) {
    QStringList entries;
    for (const std::string& entry : snapshot.entries) entries << DisplayText(entry);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    if (shown != entries) {
      combo->clear();
      combo->addItems(entries);
    }
    combo->setCurrentIndex(snapshot.selected < combo->count() ? snapshot.selected : -1);
  }
  if (auto* info = built_.get<QPlainTextEdit>(kIdcInfo)) {
    const QString text = DisplayText(snapshot.info_text);
    if (info->toPlainText() != text) {
      info->setPlainText(text);
      info->verticalScrollBar()->setValue(info->verticalScrollBar()->maximum());
    }
  }
}

}  // namespace orvo
