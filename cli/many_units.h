#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "cli/live_summary.h"
#include "cli/multi_run.h"
#include "cli/options.h"
#include "cli/unit_session.h"

namespace orvo {

// The link the package's protocol updates through; none when the package
// cannot be read or names no known protocol (the single run then refuses it
// with the window's own texts).
std::optional<Link> PackageLink(const std::filesystem::path& package);

// What a multi-unit run takes from the program around it.
struct ManyUnitsEnv {
  // Makes each unit's own host.
  UnitHostMaker make_host;
  // Lists the units; backends of its own, used on the calling thread only.
  Platform& finder;
  // The first interrupt: --all aborts every unit, --watch stops watching.
  StopSignal& interrupt;
  // The second interrupt: --watch aborts the updates still running.
  StopSignal& abort;
  LiveSummary& summary;
  ConsoleOutput& console;
  // Waits for the watch mode's next look at the units, at most `period`;
  // false once watching is to stop. By default a wait on `interrupt`.
  std::function<bool(MultiRun& run, Duration period)> wait_to_look;
  // The Ethernet units that answer the discovery, for --target all; empty
  // with `failure` set when it cannot be asked. None: no unit answers.
  std::function<std::vector<UnitBinding>(std::string& failure)> discover_ethernet = {};
};

// How often the watch mode looks for new units.
inline constexpr Duration kWatchPeriod = 500ms;

// `orvo-update --all`: a session for every unit `link` reaches, all at once
// (Ethernet units one after another: those of each --target, or for
// --target all those that answer the discovery); the table of outcomes at
// the end.
// Exit status: 0 when every unit succeeded, 4 when interrupted, 5 when the
// time limit ended a unit, otherwise 1 when any failed; 3 when no unit was
// found.
int RunAllUnits(Link link, const CliOptions& options, const UnitSessionSettings& settings,
                ManyUnitsEnv& env);

// `orvo-update --watch`: updates each unit as it appears until the first
// interrupt, lets the running updates finish (a second interrupt aborts
// them), then prints the table. Exit status as for --all, except that no
// unit at all is no failure.
int WatchUnits(Link link, const CliOptions& options, const UnitSessionSettings& settings,
               ManyUnitsEnv& env);

}  // namespace orvo
