#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/engine_loop.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "app/platform.h"
#include "app/session_options.h"
#include "app/view.h"
#include "base/clock.h"
#include "base/stop_signal.h"
#include "gui/dialog_action.h"

namespace orvo {

// The session's engine loop on its own thread, on the real clock unless a
// test gives it another (a virtual clock runs a whole update at once). Only
// this thread touches the session; other threads post events to it.
class EngineThread {
 public:
  // The platform is made after the loop (its sockets post to it) and goes
  // before it.
  using PlatformFactory = std::function<std::unique_ptr<Platform>(EngineLoop&, StopSignal&)>;
  using ClockFactory = std::function<std::unique_ptr<Clock>(StopSignal&)>;

  static std::unique_ptr<Clock> MakeRealClock(StopSignal& stop);

  explicit EngineThread(const PlatformFactory& make_platform,
                        const ClockFactory& make_clock = &MakeRealClock);
  ~EngineThread();
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  // Initialises the session on the engine thread and runs it until it ends;
  // `on_ended` then runs on the engine thread.
  void Start(View& view, std::function<void()> on_ended);
  // Queues an event for the session's loop; safe from any thread.
  void Post(std::function<void()> event);
  // "Start"; `pacing`, when given, becomes the session's pacing first, but
  // only when no update runs and the session takes this "Start" (the
  // converter path leaves "Start" enabled during its update, and a "Start"
  // then begins again with the pacing the update had).
  void PostStart(std::optional<Pacing> pacing = std::nullopt);
  // A click or key in a selection window, for the session's dialog model.
  void PostDialogAction(DialogId id, DialogAction action, int index);
  // "Cancel" from outside: the stop request ends any blocked wait at once,
  // then the session runs its "Cancel" (close the COM port, pause, close the
  // files) and ends.
  void RequestCancel();
  // Waits for the engine thread to finish (after RequestCancel it does).
  void Join();

  bool finished() const { return finished_; }
  Clock& clock() { return *clock_; }
  StopSignal& stop() { return stop_; }
  Platform& platform() { return *platform_; }
  // The session; only the engine thread may touch it (post an event to read it).
  COrvoFirmwareUpdaterDlg& session() { return *dialog_; }

 private:
  void Run(const std::function<void()>& on_ended);

  StopSignal stop_;
  std::unique_ptr<Clock> clock_;
  EngineLoop loop_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<COrvoFirmwareUpdaterDlg> dialog_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace orvo
