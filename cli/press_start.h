#pragma once

#include "app/engine_loop.h"
#include "base/clock.h"
#include "base/stop_signal.h"
#include "cli/run_end.h"

namespace orvo {

class COrvoFirmwareUpdaterDlg;

struct StartedRun {
  // The session reached a final outcome or ended.
  bool finished = false;
  StopCause cause = StopCause::kNone;
};

// Runs one update from a session that has had OnInitDialog: presses "Start"
// as a user would, once the converter monitor has seen what is attached (a
// pass that finds the list unchanged after the first ticks), then runs the
// loop until the outcome is final, the session ends, `limit` passes or a stop
// is requested. The limit raises the stop request, so it ends a step blocked
// inside one tick as Ctrl-C does; the loop's own limit is the same, as a
// backstop.
StartedRun PressStartAndRun(Clock& clock, StopSignal& stop, EngineLoop& loop,
                            COrvoFirmwareUpdaterDlg& dialog, Duration limit);

}  // namespace orvo
