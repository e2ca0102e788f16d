#include "cli/press_start.h"

#include "app/orvo_firmware_updater_dlg.h"
#include "base/time_limit.h"

namespace orvo {
namespace {

// How long "Start" waits for the converter monitor's first settled pass.
constexpr Duration kMonitorSettleLimit = std::chrono::seconds(5);

}  // namespace

StartedRun PressStartAndRun(Clock& clock, StopSignal& stop, EngineLoop& loop,
                            COrvoFirmwareUpdaterDlg& dialog, Duration limit) {
  const Duration settle_start = clock.Now();
  loop.RunUntil(
      [&] {
        return clock.Now() - settle_start >= 2 * kStepPeriod && dialog.m_links.m_nDeviceScans == 0;
      },
      kMonitorSettleLimit);
  loop.Post([&] { dialog.OnBnClickedStart(); });
  StartedRun run;
  TimeLimit time_limit(clock, stop, limit);
  run.finished = loop.RunUntil([&] { return IsFinal(dialog.outcome()) || dialog.ended(); }, limit);
  if (time_limit.passed()) {
    run.cause = StopCause::kTimedOut;
  } else if (stop.StopRequested()) {
    run.cause = StopCause::kInterrupted;
  }
  return run;
}

}  // namespace orvo
