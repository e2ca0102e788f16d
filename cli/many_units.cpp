#include "cli/many_units.h"

#include <algorithm>
#include <set>

#include "base/format.h"
#include "cli/unit_discovery.h"
#include "package/package_file.h"
#include "package/package_header.h"

namespace orvo {
namespace {

constexpr std::string_view kNoHidBootloader =
    "no unit found: no HID bootloader is present; a unit still in its application is not "
    "updated by --all (start its bootloader, or update it alone with --port)";
constexpr std::string_view kHidPortsNotUsed =
    "--port is not used with --all on the HID path: only the HID bootloaders present are "
    "updated; a unit still in its application is updated alone with --port";
constexpr std::string_view kHidWatched =
    "on the HID path a unit is seen once its bootloader is present; a unit still in its "
    "application is not";

// How often a run that waits for its sessions looks at the interrupts.
constexpr Duration kInterruptLook = 100ms;

int StatusOf(const std::vector<UnitReport>& reports, bool interrupted) {
  if (interrupted) return kExitAborted;
  bool failed = false;
  bool timed_out = false;
  for (const UnitReport& report : reports) {
    if (report.outcome == Outcome::kTimedOut) timed_out = true;
    if (report.outcome != Outcome::kSucceeded) failed = true;
  }
  if (timed_out) return kExitTimedOut;
  return failed ? kExitFailed : kExitSucceeded;
}

// Waits until every session has ended; `abort` raised on the way aborts them.
void FinishAll(MultiRun& run, StopSignal& abort) {
  bool aborted = false;
  while (run.running() > 0) {
    if (!aborted && abort.StopRequested()) {
      run.AbortAll();
      aborted = true;
    }
    if (run.WaitForEnd(kInterruptLook)) run.Reap();
  }
  run.Reap();
}

}  // namespace

std::optional<Link> PackageLink(const std::filesystem::path& package) {
  auto file = PackageFile::Open(package);
  if (!file) return std::nullopt;
  PackageHeader header;
  ReadPackageHeader(*file, header);
  const PathRow* row = FindPath(header.m_nProtocol);
  if (!row) return std::nullopt;
  return row->link;
}

int RunAllUnits(Link link, const CliOptions& options, const UnitSessionSettings& settings,
                ManyUnitsEnv& env) {
  std::vector<UnitBinding> units;
  if (link == Link::kComPort) {
    for (const std::string& port : options.ports) units.push_back({Link::kComPort, port});
  } else if (link == Link::kEthernet && options.targets == std::vector<std::string>{"all"}) {
    std::string failure;
    if (env.discover_ethernet) units = env.discover_ethernet(failure);
    if (units.empty()) {
      env.summary.Note("no unit answered the discovery" + (failure.empty() ? "" : ": " + failure));
      return kExitRefused;
    }
  } else if (link == Link::kEthernet) {
    for (const std::string& target : options.targets) units.push_back({Link::kEthernet, target});
  } else {
    units = FindUnits(link, env.finder, options.ports);
  }
  // A HID unit still in its application answers on a COM port and is not
  // listed: say so rather than pass it over in silence.
  if (link == Link::kHid && !options.ports.empty()) env.summary.Note(kHidPortsNotUsed);
  if (units.empty()) {
    env.summary.Note(link == Link::kComPort ? "no unit: name each port with --port"
                     : link == Link::kEthernet
                         ? "no unit: name each unit with --target, or give --target all"
                     : link == Link::kHid ? kNoHidBootloader
                                          : "no unit found");
    return kExitRefused;
  }
  // In their bootloaders Ethernet units share one multicast group, where two
  // of them cannot be told apart: they are updated one after another.
  const bool one_by_one = link == Link::kEthernet && units.size() > 1;
  if (one_by_one) {
    env.summary.Note(
        "Ethernet units are updated one after another: in their bootloaders they share one "
        "multicast group");
  }
  bool interrupted = false;
  {
    MultiRun run(env.make_host, settings, env.summary, env.console);
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (env.interrupt.StopRequested()) break;
      run.Launch(units[i]);
      if (!one_by_one) continue;
      FinishAll(run, env.interrupt);
      // A unit whose update failed may stay in its bootloader, where it
      // answers the scans of the units after it: they then refuse.
      const auto reports = env.summary.reports();
      if (i + 1 < units.size() && !reports.empty() &&
          reports.back().outcome != Outcome::kSucceeded) {
        env.summary.Note(UnitName(units[i]) +
                         " did not succeed and may still be in its bootloader: the units after "
                         "it refuse while it answers their scans");
      }
    }
    FinishAll(run, env.interrupt);
    interrupted = env.interrupt.StopRequested();
  }
  env.summary.PrintTable();
  return StatusOf(env.summary.reports(), interrupted);
}

int WatchUnits(Link link, const CliOptions& options, const UnitSessionSettings& settings,
               ManyUnitsEnv& env) {
  if (link == Link::kEthernet) {
    env.summary.Note("--watch cannot tell Ethernet units apart; use --all with --target");
    return kExitUsage;
  }
  auto wait_to_look = env.wait_to_look ? env.wait_to_look : [&env](MultiRun&, Duration period) {
    return !env.interrupt.WaitFor(period);
  };
  env.summary.Note("watching for units; Ctrl-C stops");
  if (link == Link::kHid) env.summary.Note(kHidWatched);
  // Units whose update ended: not updated again until they have gone.
  std::set<std::pair<Link, std::string>> ended;
  {
    MultiRun run(env.make_host, settings, env.summary, env.console);
    // A session that ends between the reaping and the look is still held
    // by the run: its unit is not started again.
    auto known = [&](const UnitBinding& unit) {
      return ended.contains({unit.link, unit.id}) || run.Holds(unit);
    };
    while (!env.interrupt.StopRequested()) {
      for (const UnitReport& report : run.Reap()) ended.insert({report.unit.link, report.unit.id});
      const std::vector<UnitBinding> present = FindUnits(link, env.finder, options.ports, known);
      std::erase_if(ended, [&](const auto& key) {
        return std::none_of(present.begin(), present.end(), [&](const UnitBinding& unit) {
          return unit.link == key.first && unit.id == key.second;
        });
      });
      for (const UnitBinding& unit : present) {
        if (!known(unit)) run.Launch(unit);
      }
      if (!wait_to_look(run, kWatchPeriod)) break;
    }
    const auto still = static_cast<int>(run.running());
    env.summary.Note(still == 0 ? std::string("stopped watching")
                                : Format("stopped watching; %d update(s) finish (Ctrl-C again "
                                         "aborts them)",
                                         still));
    FinishAll(run, env.abort);
  }
  env.summary.PrintTable();
  return StatusOf(env.summary.reports(), env.abort.StopRequested());
}

}  // namespace orvo
