#include "gui/message_box.h"

#include <QCoreApplication>

#include "base/printable_text.h"

namespace orvo {

QString DisplayText(std::string_view text) {
  const std::string shown = EscapeControls(text);
  QString result = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result;
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kNone:
      return QMessageBox::NoIcon;
    case BoxIcon::kInformation:
      return QMessageBox::Information;
    case BoxIcon::kWarning:
      return QMessageBox::Warning;
    case BoxIcon::kError:
      return QMessageBox::Critical;
    case BoxIcon::kQuestion:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox* OpenMessageBox(QWidget* parent, const MessageBoxRequest& request,
                            std::function<void(BoxAnswer)> on_answer) {
  const bool yes_no = request.buttons == BoxButtons::kYesNo;
  const QString caption =
      request.caption.empty() ? QCoreApplication::applicationName() : DisplayText(request.caption);
  auto* box =
      new QMessageBox(QtIcon(request.icon), caption, DisplayText(request.text),
                      yes_no ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setDefaultButton(yes_no ? QMessageBox::Yes : QMessageBox::Ok);
  // Modal for the whole program: the main window may be hidden behind a
  // selection dialog when a step asks something.
  box->setWindowModality(Qt::ApplicationModal);
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, yes_no, on_answer = std::move(on_answer)](int) {
                     const QAbstractButton* clicked = box->clickedButton();
                     const auto button = box->standardButton(const_cast<QAbstractButton*>(clicked));
                     if (!yes_no) {
                       on_answer(BoxAnswer::kOk);
                     } else {
                       on_answer(button == QMessageBox::Yes ? BoxAnswer::kYes : BoxAnswer::kNo);
                     }
                   });
  box->show();
  return box;
}

}  // namespace orvo
