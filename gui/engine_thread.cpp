#include "gui/engine_thread.h"

namespace orvo {

std::unique_ptr<Clock> EngineThread::MakeRealClock(StopSignal& stop) {
  return std::make_unique<RealClock>(stop);
}

EngineThread::EngineThread(const PlatformFactory& make_platform, const ClockFactory& make_clock)
    : clock_(make_clock(stop_)), loop_(*clock_, stop_), platform_(make_platform(loop_, stop_)) {}

EngineThread::~EngineThread() {
  if (thread_.joinable()) RequestCancel();
  Join();
}

void EngineThread::Start(View& view, std::function<void()> on_ended) {
  dialog_ = std::make_unique<COrvoFirmwareUpdaterDlg>(view, *platform_, loop_);
  thread_ = std::thread([this, on_ended = std::move(on_ended)] { Run(on_ended); });
}

void EngineThread::Run(const std::function<void()>& on_ended) {
  dialog_->OnInitDialog();
  loop_.RunUntil([this] { return dialog_->ended(); }, Duration::max());
  if (!dialog_->ended()) {
    // The loop left on a stop request: the blocked step has returned. Clear
    // the request so that "Cancel" closes the port and pauses as it always does.
    stop_.Reset();
    dialog_->OnBnClickedCancel();
  }
  finished_ = true;
  if (on_ended) on_ended();
}

void EngineThread::Post(std::function<void()> event) {
  loop_.Post(std::move(event));
}

void EngineThread::PostStart(std::optional<Pacing> pacing) {
  loop_.Post([this, pacing] {
    COrvoFirmwareUpdaterDlg& session = *dialog_;
    const bool updating = session.m_bStepping || session.outcome() == Outcome::kRunning;
    if (pacing && session.m_bStartEnabled && !session.ended() && !updating) {
      session.m_options.pacing = *pacing;
    }
    session.OnBnClickedStart();
  });
}

void EngineThread::PostDialogAction(DialogId id, DialogAction action, int index) {
  loop_.Post([this, id, action, index] {
    COrvoFirmwareUpdaterDlg& session = *dialog_;
    // The models ignore what comes after their dialog has ended.
    if (id == DialogId::kComPort) {
      switch (action) {
        case DialogAction::kConnect:
          session.OnComportConnect(index);
          break;
        case DialogAction::kTryLater:
          session.OnComportTryLater();
          break;
        case DialogAction::kClose:
          session.OnComportClosed();
          break;
        default:
          break;
      }
      return;
    }
    switch (action) {
      case DialogAction::kSelect:
        session.OnEthernetSelChange(index);
        break;
      case DialogAction::kConfirm:
        session.OnEthernetConfirm();
        break;
      case DialogAction::kStop:
        session.OnEthernetStop();
        break;
      case DialogAction::kOk:
        session.OnEthernetOk();
        break;
      case DialogAction::kCancel:
        session.OnEthernetCancel();
        break;
      default:
        break;
    }
  });
}

void EngineThread::RequestCancel() {
  stop_.RequestStop();
  loop_.Post([this] { dialog_->OnBnClickedCancel(); });
}

void EngineThread::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace orvo
