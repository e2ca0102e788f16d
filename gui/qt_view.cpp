#include "gui/qt_view.h"

#include <QMetaObject>
#include <condition_variable>
#include <memory>
#include <optional>

#include "gui/main_window.h"
#include "gui/message_box.h"

namespace orvo {
namespace {

template <class F>
void PostTo(MainWindow& window, F&& fn) {
  // Queued on the window: dropped if the window is gone before it runs.
  QMetaObject::invokeMethod(&window, std::forward<F>(fn), Qt::QueuedConnection);
}

struct BoxReply {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<BoxAnswer> answer;
};

}  // namespace

QtView::QtView(MainWindow& window, StopSignal& stop) : window_(window), stop_(stop) {}

void QtView::ShowLog(std::string_view whole_log) {
  std::lock_guard lock(log_mutex_);
  pending_log_.assign(whole_log);
  if (log_posted_) return;
  log_posted_ = true;
  PostTo(window_, [this] { PostLog(); });
}

void QtView::PostLog() {
  std::string log;
  {
    std::lock_guard lock(log_mutex_);
    log.swap(pending_log_);
    log_posted_ = false;
  }
  window_.ShowLog(DisplayText(log));
}

void QtView::SetProgressRange(int low, int high) {
  PostTo(window_, [this, low, high] { window_.SetProgressRange(low, high); });
}

void QtView::SetProgressPos(int pos) {
  PostTo(window_, [this, pos] { window_.SetProgressPos(pos); });
}

void QtView::SetAddressLabel(std::string_view text) {
  PostTo(window_, [this, label = DisplayText(text)] { window_.SetAddressLabel(label); });
}

void QtView::EnableStart(bool enabled) {
  PostTo(window_, [this, enabled] { window_.EnableStart(enabled); });
}

void QtView::ShowMainWindow(bool shown) {
  PostTo(window_, [this, shown] { window_.ShowMainWindow(shown); });
}

BoxAnswer QtView::ShowMessageBox(const MessageBoxRequest& box) {
  const BoxAnswer unanswered = box.buttons == BoxButtons::kYesNo ? BoxAnswer::kNo : BoxAnswer::kOk;
  if (stop_.StopRequested()) return unanswered;

  auto reply = std::make_shared<BoxReply>();
  const int subscription = stop_.Subscribe([reply] {
    std::lock_guard lock(reply->mutex);
    reply->answered.notify_all();
  });
  PostTo(window_, [this, box, reply] {
    window_.OpenBox(box, [reply](BoxAnswer answer) {
      std::lock_guard lock(reply->mutex);
      reply->answer = answer;
      reply->answered.notify_all();
    });
  });

  BoxAnswer result = unanswered;
  {
    std::unique_lock lock(reply->mutex);
    while (!reply->answer && !stop_.StopRequested()) {
      reply->answered.wait_for(lock, kBoxWaitSlice);
    }
    if (reply->answer) result = *reply->answer;
  }
  stop_.Unsubscribe(subscription);
  return result;
}

void QtView::OpenDialog(DialogId dialog) {
  PostTo(window_, [this, dialog] { window_.OpenSelection(dialog); });
}

void QtView::UpdateDialog(DialogId dialog, const DialogSnapshot& snapshot) {
  PostTo(window_, [this, dialog, snapshot] { window_.UpdateSelection(dialog, snapshot); });
}

void QtView::EndDialog(DialogId dialog, int /*result*/) {
  PostTo(window_, [this, dialog] { window_.EndSelection(dialog); });
}

}  // namespace orvo
