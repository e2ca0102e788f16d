#pragma once

#include <QMessageBox>
#include <functional>

#include "app/view.h"

namespace orvo {

// Opens the session's message box without a nested event loop and reports
// the answer once the user gives it. An empty caption is the application's
// name. The box deletes itself when closed.
QMessageBox* OpenMessageBox(QWidget* parent, const MessageBoxRequest& request,
                            std::function<void(BoxAnswer)> on_answer);

// Texts of the session end lines in CR LF; Qt wants LF.
QString DisplayText(std::string_view text);

QMessageBox::Icon QtIcon(BoxIcon icon);

}  // namespace orvo
