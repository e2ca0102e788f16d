#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/engine_loop.h"
#include "app/platform.h"
#include "app/session_options.h"
#include "base/stop_signal.h"
#include "cli/console_output.h"
#include "cli/live_summary.h"
#include "cli/unit_binding.h"

namespace orvo {

// The machine as one unit's session sees it: a clock, an engine loop and a
// platform of its own, with backends of its own. Nothing in it is shared
// with another unit's session.
class UnitHost {
 public:
  virtual ~UnitHost() = default;
  virtual EngineLoop& loop() = 0;
  virtual BasicPlatform& platform() = 0;
};

// Makes the host of `unit`; its waits end on `stop`, the unit's own.
using UnitHostMaker =
    std::function<std::unique_ptr<UnitHost>(const UnitBinding& unit, StopSignal& stop)>;

// What every unit's session of a run shares: read-only settings.
struct UnitSessionSettings {
  SessionOptions session;
  bool yes = false;
  std::optional<Duration> limit;
  // Where each unit's log file goes; empty: no log files.
  std::filesystem::path log_folder;
  std::string program = "orvo-update";
  std::string version;
};

// Runs one update on `unit`, as the single run does on its one unit: the
// session is bound to the unit (only its converter or HID interface is
// listed, its port is the one connected), "Start" is pressed once the
// monitor has seen the unit, and the run ends with the session's outcome,
// the time limit or `stop`. The unit's log file is named with its link and
// serial number or address. Blocks until the session has ended.
UnitReport RunUnitSession(UnitHost& host, StopSignal& stop, const UnitBinding& unit,
                          const UnitSessionSettings& settings, LiveSummary& summary,
                          ConsoleOutput& console);

}  // namespace orvo
