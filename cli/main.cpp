// orvo-update: one update from the command line, as one press of "Start".
#include <cstdio>
#include <filesystem>

#include "app/clock.h"
#include "app/engine_loop.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "app/platform.h"
#include "cli/cli_host.h"
#include "cli/cli_view.h"
#include "cli/options.h"

namespace orvo {
namespace {

constexpr Duration kMonitorSettleLimit = 5s;

int ExitStatusFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::kSucceeded:
      return kExitSucceeded;
    case Outcome::kRefused:
      return kExitRefused;
    case Outcome::kAborted:
      return kExitAborted;
    case Outcome::kIdle:
    case Outcome::kRunning:
    case Outcome::kFailed:
      return kExitFailed;
  }
  return kExitFailed;
}

int Run(const CliOptions& options) {
  std::error_code ec;
  if (!std::filesystem::is_directory(options.directory, ec)) {
    std::fprintf(stderr, "orvo-update: no such directory: %s\n", options.directory.c_str());
    return kExitUsage;
  }

  StopSignal stop;
  CliHost host(stop);  // backends, and the interrupt keys that raise `stop`
  RealClock clock(stop);
  EngineLoop loop(clock, stop);
  BasicPlatform platform(clock, stop, std::filesystem::absolute(options.directory), "orvo-update");
  host.AttachBackends(platform);
  CliView view(stdout, stderr, options.json, CliHost::StderrIsTerminal(), "orvo-update");
  view.set_yes(options.yes);
  COrvoFirmwareUpdaterDlg dialog(view, platform, loop);

  dialog.OnInitDialog();
  // As a user would, press "Start" once the converter monitor has seen what
  // is attached: a pass that finds the list unchanged after the first ticks.
  const Duration settle_start = clock.Now();
  loop.RunUntil(
      [&] { return clock.Now() - settle_start >= 2 * kStepPeriod && dialog.m_nDeviceScans == 0; },
      kMonitorSettleLimit);
  loop.Post([&] { dialog.OnBnClickedStart(); });
  Duration limit = options.timeout_seconds
                       ? std::chrono::duration_cast<Duration>(
                             std::chrono::duration<double>(*options.timeout_seconds))
                       : Duration::max();
  bool finished = loop.RunUntil([&] { return IsFinal(dialog.outcome()) || dialog.ended(); }, limit);

  int status = ExitStatusFor(dialog.outcome());
  std::string detail;
  if (!finished) {
    bool stopped = stop.StopRequested();
    stop.Reset();  // let "Cancel" close the link and pause as it always does
    dialog.OnBnClickedCancel();
    status = stopped ? kExitAborted : kExitTimedOut;
    detail = stopped ? "interrupted" : "timed out";
    if (!stopped) std::fprintf(stderr, "orvo-update: timed out\n");
  }
  view.ReportOutcome(dialog.outcome(), detail);
  return status;
}

}  // namespace
}  // namespace orvo

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = orvo::ParseCliOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "orvo-update: %s\nTry 'orvo-update --help'.\n", error.c_str());
    return orvo::kExitUsage;
  }
  if (options->show_help) {
    std::fputs(orvo::kCliHelp, stdout);
    return orvo::kExitSucceeded;
  }
  if (options->show_version) {
    std::printf("orvo-update %s\n", ORVO_VERSION);
    return orvo::kExitSucceeded;
  }
  return orvo::Run(*options);
}
