// orvo-update: one update from the command line, as one press of "Start".
#include <cstdio>
#include <filesystem>

#include "app/engine_loop.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "app/platform.h"
#include "base/clock.h"
#include "base/time_limit.h"
#include "cli/cli_host.h"
#include "cli/cli_view.h"
#include "cli/console_writer.h"
#include "cli/ethernet_target.h"
#include "cli/many_units_main.h"
#include "cli/options.h"
#include "cli/press_start.h"
#include "cli/run_end.h"
#include "doctor/classify.h"
#include "runlog/recording_view.h"
#include "runlog/session_facts.h"
#include "runlog/system_files.h"
#include "system/system_backends.h"

namespace orvo {
namespace {

// The run's log file: the one named on the command line, or a new one in
// the state folder. Null (with a warning) when the state folder cannot take it.
std::unique_ptr<RunLog> OpenRunLog(const CliOptions& options, ConsoleOutput& console,
                                   bool& refused) {
  std::string error;
  std::unique_ptr<RunLog> log;
  if (options.log_file) {
    log = RunLog::CreateAt(*options.log_file, error);
    if (!log) console.Write(ConsoleStream::kErr, "orvo-update: " + error + "\n");
    refused = !log;
  } else {
    log = RunLog::CreateIn(LogDirectory(), "orvo-update", std::chrono::system_clock::now(), error);
    if (!log) console.Write(ConsoleStream::kErr, "orvo-update: warning: " + error + "\n");
  }
  // A log that cannot be written (a full disk) does not stop the update.
  if (log) {
    log->set_write_error_report([&console](const std::string& what) {
      console.Write(ConsoleStream::kErr, "orvo-update: " + what + "\n");
    });
  }
  return log;
}

int ListDevices(Platform& platform) {
  DeviceDoctor* doctor = platform.doctor();
  if (!doctor) {
    std::puts("this system has no device list");
    return kExitSucceeded;
  }
  const auto findings = doctor->Examine();
  std::fputs(DeviceListing(findings).c_str(), stdout);
  return kExitSucceeded;
}

int Run(const CliOptions& options) {
  std::error_code ec;
  if (!std::filesystem::is_directory(options.directory, ec)) {
    std::fprintf(stderr, "orvo-update: no such directory: %s\n", options.directory.c_str());
    return kExitUsage;
  }
  if ((options.all || options.watch) && !options.list_devices) {
    if (const int status = RunManyUnits(options); status >= 0) return status;
  }

  StopSignal stop;
  RealClock clock(stop);
  EngineLoop loop(clock, stop);
  BasicPlatform platform(clock, stop, std::filesystem::absolute(options.directory), "orvo-update");
  // The interrupt keys that raise `stop`, before any backend thread starts
  // (they must not take the signals); the backends go before the loop their
  // sockets post to.
  CliHost host(stop);
  // The terminal's texts, written on a thread of the writer's own (after the
  // host, so that it does not take the signals either): a reader that stops
  // reading never holds the update.
  ConsoleWriter console(&CliHost::WriteStream, CliHost::StreamsShareOnePlace());
  SystemBackends backends(stop, loop);
  backends.AttachTo(platform);
  if (options.list_devices) return ListDevices(platform);
  bool log_refused = false;
  const std::unique_ptr<RunLog> run_log = OpenRunLog(options, console, log_refused);
  if (log_refused) return kExitUsage;
  CliView view(console, options.json, CliHost::StderrIsTerminal(), "orvo-update");
  view.set_yes(options.yes);
  PortChooser chooser(options.port, options.try_later, !options.json && CliHost::StdinIsTerminal(),
                      stdin, console);
  if (CliHost::StdinIsTerminal()) {
    // Unbuffered, so what stdin's descriptor shows waiting is all there is.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    chooser.set_input_wait([&host] { return host.WaitForInput(); });
  }
  view.set_port_chooser(&chooser);
  RecordingView recording(view, run_log.get(), "orvo-update", ORVO_VERSION,
                          std::chrono::system_clock::now());
  COrvoFirmwareUpdaterDlg dialog(recording, platform, loop);
  dialog.m_options.pacing = options.fast ? Pacing::kFast : Pacing::kExact;
  dialog.m_options.boot_baud = options.boot_baud;
  // A relative package is named from the current directory, whatever -C says.
  if (options.package) {
    const std::filesystem::path full = std::filesystem::absolute(*options.package, ec);
    dialog.m_options.package = ec ? std::filesystem::path(*options.package) : full;
  }
  recording.set_facts([&dialog] { return RunFactsOf(dialog); });
  AnswerComportDialog(chooser, loop, dialog);
  view.set_dialog_watch(AnswerEthernetTarget(
      options.target.value_or(""),
      [&console](const std::string& why) {
        console.Write(ConsoleStream::kErr, "orvo-update: " + why + "\n");
      },
      loop, dialog));

  dialog.OnInitDialog();
  const Duration limit = options.timeout_seconds
                             ? std::chrono::duration_cast<Duration>(
                                   std::chrono::duration<double>(*options.timeout_seconds))
                             : Duration::max();
  const auto [finished, cause] = PressStartAndRun(clock, stop, loop, dialog, limit);
  const RunEnd end = EndOfRun(dialog.outcome(), finished, cause, chooser.refused());
  recording.set_ended_as(end.outcome);
  if (!finished) {
    stop.Reset();  // let "Cancel" close the link and pause as it always does
    dialog.OnBnClickedCancel();
  }
  if (end.outcome == Outcome::kTimedOut) {
    console.Write(ConsoleStream::kErr, "orvo-update: timed out\n");
  }
  recording.Finish(end.detail);
  view.ReportOutcome(end.outcome, end.detail);
  // What the reader has not taken within the writer's bound is given up;
  // the run log holds it all, and the exit status stays the run's.
  console.Finish();
  return end.status;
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
