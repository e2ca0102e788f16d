#include "gui/main_window.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "gui/about_dialog.h"
#include "gui/app_icon.h"
#include "gui/edge_layout.h"
#include "gui/message_box.h"
#include "gui/selection_dialog.h"

namespace orvo {
namespace {

std::size_t SlotOf(DialogId id) {
  return id == DialogId::kComPort ? 0 : 1;
}

// The edges each control of the window keeps its distance to.
unsigned EdgesOf(int id) {
  switch (id) {
    case kIdcLog:
      return edge::kAll;
    case kIdcProgress:
      return edge::kLeft | edge::kRight | edge::kBottom;
    case kIdcStart:
      return edge::kRight | edge::kBottom;
    case kIdCancel:
      return edge::kLeft | edge::kBottom;
    default:
      return edge::kBottom;  // the address label stays centred under the bar
  }
}

// Height of a log box that shows `lines` lines of its font.
int LogBoxHeightFor(const QPlainTextEdit& box, int lines) {
  const QFontMetrics metrics(box.font());
  const int margin = static_cast<int>(std::ceil(box.document()->documentMargin()));
  return lines * metrics.lineSpacing() + 2 * margin + 2 * box.frameWidth() + 1;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QDialog(parent) {
  built_ = BuildDialog(*this, MainWindowTemplate(), AppIcon());
  log_ = built_.get<QPlainTextEdit>(kIdcLog);
  progress_ = built_.get<QProgressBar>(kIdcProgress);
  address_ = built_.get<QLabel>(kIdcAddress);
  start_ = built_.get<QPushButton>(kIdcStart);
  cancel_ = built_.get<QPushButton>(kIdCancel);

  // The bar shows how far the update is, as a percentage.
  progress_->setTextVisible(true);
  // The log is the session's, replaced or extended at every refresh.
  log_->setUndoRedoEnabled(false);
  connect(log_, &QPlainTextEdit::textChanged, this, [this] {
    if (!showing_log_) log_edited_ = true;
  });
  MakeResizable();

  connect(start_, &QPushButton::clicked, this, &MainWindow::startClicked);
  connect(cancel_, &QPushButton::clicked, this, &MainWindow::RequestCancel);

  // The window manager's system menu cannot take our entry here, so the
  // about command lives in the window's context menu and on F1.
  const std::string_view about_text = LoadResourceString(kIdsAboutBox);
  if (!about_text.empty()) {
    about_action_ = new QAction(
        QString::fromUtf8(about_text.data(), static_cast<qsizetype>(about_text.size())), this);
    about_action_->setShortcut(QKeySequence(Qt::Key_F1));
    about_action_->setShortcutContext(Qt::WindowShortcut);
    connect(about_action_, &QAction::triggered, this, &MainWindow::ShowAboutBox);
    addAction(about_action_);
  }
  // The run log's commands sit in the same menu: the window keeps the
  // layout of its template, with no room for more buttons.
  copy_log_action_ = new QAction(tr("Copy log"), this);
  connect(copy_log_action_, &QAction::triggered, this, &MainWindow::CopyLog);
  open_log_folder_action_ = new QAction(tr("Open log folder"), this);
  open_log_folder_action_->setEnabled(false);
  connect(open_log_folder_action_, &QAction::triggered, this, &MainWindow::OpenLogFolder);
  addAction(copy_log_action_);
  addAction(open_log_folder_action_);
  fast_pacing_ = new FastPacingSetting(*this);
  // A package in another folder or under another name, for the next "Start".
  open_package_action_ = new QAction(tr("Open package..."), this);
  connect(open_package_action_, &QAction::triggered, this, &MainWindow::OpenPackage);
  insertAction(copy_log_action_, open_package_action_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  open_url_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  choose_package_ = [this] {
    return QFileDialog::getOpenFileName(this, tr("Open package"), QString(),
                                        tr("Packages (*.eec);;All files (*)"));
  };
}

void MainWindow::OpenPackage() {
  const QString file = choose_package_();
  if (!file.isEmpty()) emit packageChosen(file);
}

void MainWindow::MakeResizable() {
  const QSize template_size = size();
  setMinimumSize(template_size);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  auto* layout = new EdgeLayout(*this);
  for (const BuiltDialog::Control& entry : built_.controls) {
    layout->Pin(entry.widget, EdgesOf(entry.control->id));
  }
  // A log that ends with a line break shows an empty last line while it
  // is followed: room for one more.
  const int wanted = LogBoxHeightFor(*log_, kOpeningLogLines + 1);
  resize(template_size.width(), template_size.height() + std::max(0, wanted - log_->height()));
  layout->Fit();
}

void MainWindow::SetLogFile(std::function<std::filesystem::path()> current_file) {
  log_file_ = std::move(current_file);
  open_log_folder_action_->setEnabled(static_cast<bool>(log_file_));
}

void MainWindow::CopyLog() {
  QString text = log_->toPlainText();
  if (log_file_) {
    QFile file(QString::fromStdString(log_file_().string()));
    if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.readAll());
  }
  QGuiApplication::clipboard()->setText(text);
}

void MainWindow::OpenLogFolder() {
  if (!log_file_) return;
  const std::filesystem::path folder = log_file_().parent_path();
  if (folder.empty()) return;
  open_url_(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

MainWindow::~MainWindow() {
  for (auto& dialog : selections_) delete dialog;
}

void MainWindow::ShowLog(const QString& whole_log) {
  QScrollBar* bar = log_->verticalScrollBar();
  // The log follows its new lines unless the user has scrolled up from its end.
  const bool following = bar->value() >= bar->maximum();
  const int top_line = bar->value();
  showing_log_ = true;
  if (!log_edited_ && whole_log.startsWith(shown_log_)) {
    // Only the new lines go in: what the user has selected stays selected.
    QTextCursor end(log_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(whole_log.sliced(shown_log_.size()));
  } else {
    log_->setPlainText(whole_log);
  }
  showing_log_ = false;
  shown_log_ = whole_log;
  log_edited_ = false;
  if (following) {
    log_->moveCursor(QTextCursor::End);
    bar->setValue(bar->maximum());
  } else {
    bar->setValue(top_line);
  }
}

void MainWindow::SetProgressRange(int low, int high) {
  progress_->setRange(low, high);
}

void MainWindow::SetProgressPos(int pos) {
  progress_->setValue(pos);
}

void MainWindow::SetAddressLabel(const QString& text) {
  address_->setText(text);
}

void MainWindow::EnableStart(bool enabled) {
  start_->setEnabled(enabled);
}

void MainWindow::ShowMainWindow(bool shown) {
  if (closing_) return;
  if (shown) {
    showNormal();
    raise();
    activateWindow();
  } else {
    hide();
  }
}

void MainWindow::OpenBox(const MessageBoxRequest& request,
                         std::function<void(BoxAnswer)> on_answer) {
  OpenMessageBox(this, request, std::move(on_answer));
}

SelectionDialog* MainWindow::selection(DialogId id) const {
  return selections_[SlotOf(id)];
}

void MainWindow::OpenSelection(DialogId id) {
  auto& dialog = selections_[SlotOf(id)];
  // Built without a parent, as the original built them: they show while the
  // main window is hidden. The main window deletes them.
  if (!dialog) {
    dialog = new SelectionDialog(id, nullptr, [this, id](DialogAction action, int index) {
      emit dialogAction(id, action, index);
    });
  }
  dialog->show();
  dialog->raise();
}

void MainWindow::UpdateSelection(DialogId id, const DialogSnapshot& snapshot) {
  if (SelectionDialog* dialog = selection(id)) dialog->ShowSnapshot(snapshot);
}

void MainWindow::EndSelection(DialogId id) {
  if (SelectionDialog* dialog = selection(id)) dialog->hide();
}

void MainWindow::ShowAboutBox() {
  if (!about_) about_ = new AboutDialog(this);
  about_->open();
}

void MainWindow::reject() {
  // Esc and the close box mean "Cancel".
  if (closing_) {
    QDialog::reject();
    return;
  }
  RequestCancel();
}

void MainWindow::RequestCancel() {
  if (cancel_requested_ || closing_) return;
  cancel_requested_ = true;
  emit cancelClicked();
  // The session normally ends within its 300 ms pause; never wait longer
  // than this for a step that does not return.
  QTimer::singleShot(kCloseGraceMs, this, &MainWindow::CloseForGood);
}

void MainWindow::SessionEnded() {
  CloseForGood();
}

void MainWindow::CloseForGood() {
  if (closing_) return;
  closing_ = true;
  for (QMessageBox* box : findChildren<QMessageBox*>()) box->close();
  for (auto& dialog : selections_) {
    if (dialog) dialog->hide();
  }
  if (about_) about_->close();
  QDialog::reject();
  emit closed();
}

}  // namespace orvo
