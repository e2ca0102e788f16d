#include "cli/unit_session.h"

#include <chrono>
#include <optional>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/time_limit.h"
#include "cli/ethernet_target.h"
#include "cli/port_choice.h"
#include "cli/press_start.h"
#include "cli/run_end.h"
#include "cli/unit_view.h"
#include "hid/one_hid_device.h"
#include "links/one_converter.h"
#include "runlog/recording_view.h"
#include "runlog/run_log.h"
#include "runlog/session_facts.h"

namespace orvo {
namespace {

std::unique_ptr<RunLog> OpenUnitLog(const UnitSessionSettings& settings, const UnitBinding& unit,
                                    LiveSummary& summary) {
  if (settings.log_folder.empty()) return nullptr;
  std::string error;
  auto log = RunLog::CreateIn(settings.log_folder, settings.program + "-" + UnitFileName(unit),
                              std::chrono::system_clock::now(), error);
  if (!log) summary.Note("warning: " + UnitName(unit) + ": " + error);
  return log;
}

}  // namespace

UnitReport RunUnitSession(UnitHost& host, StopSignal& stop, const UnitBinding& unit,
                          const UnitSessionSettings& settings, LiveSummary& summary,
                          ConsoleOutput& console) {
  EngineLoop& loop = host.loop();
  Clock& clock = loop.clock();
  BasicPlatform& platform = host.platform();
  const Duration started = clock.Now();
  const auto wall_start = std::chrono::steady_clock::now();

  // Binds the session to its unit: the other converters and HID interfaces
  // are not listed to it.
  D2xxDriver* const own_d2xx = platform.d2xx();
  HidBackend* const own_hid = platform.hid();
  std::optional<OneConverterD2xx> one_converter;
  std::optional<OneHidDevice> one_hid;
  if (unit.link == Link::kConverter && platform.d2xx()) {
    one_converter.emplace(*platform.d2xx(), unit.id);
    platform.set_d2xx(&*one_converter);
  }
  if (unit.link == Link::kHid && platform.hid()) {
    one_hid.emplace(*platform.hid(), unit.id);
    platform.set_hid(&*one_hid);
  }

  const int row = summary.Add(unit);
  const std::unique_ptr<RunLog> run_log = OpenUnitLog(settings, unit, summary);
  UnitView view(summary, row, settings.yes, settings.program);
  PortChooser chooser(
      unit.link == Link::kComPort ? std::optional<std::string>(unit.id) : std::nullopt, false,
      false, nullptr, console);
  view.set_port_chooser(&chooser);
  UnitReport report;
  report.unit = unit;
  {
    RecordingView recording(view, run_log.get(), settings.program, settings.version,
                            std::chrono::system_clock::now());
    COrvoFirmwareUpdaterDlg dialog(recording, platform, loop);
    dialog.m_options = settings.session;
    recording.set_facts([&dialog] { return RunFactsOf(dialog); });
    AnswerComportDialog(chooser, loop, dialog);
    // The Ethernet unit's session confirms its own unit in the target dialog.
    if (unit.link == Link::kEthernet) {
      view.set_dialog_watch(AnswerEthernetTarget(
          unit.id, [&summary, row](const std::string& why) { summary.LogLine(row, why); }, loop,
          dialog));
    }

    dialog.OnInitDialog();
    const auto [finished, cause] =
        PressStartAndRun(clock, stop, loop, dialog, settings.limit.value_or(Duration::max()));
    const RunEnd end = EndOfRun(dialog.outcome(), finished, cause, chooser.refused());
    recording.set_ended_as(end.outcome);
    if (!finished) {
      stop.Reset();  // let "Cancel" close the link as it always does
      dialog.OnBnClickedCancel();
    }
    recording.Finish(end.detail);
    report.outcome = end.outcome;
    report.detail = end.detail;
  }
  platform.set_d2xx(own_d2xx);
  platform.set_hid(own_hid);
  if (run_log) report.log_file = run_log->path();
  // The unit's own time: virtual on a virtual clock, wall time otherwise.
  report.took =
      clock.IsVirtual()
          ? clock.Now() - started
          : std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - wall_start);
  summary.Finish(row, report);
  return report;
}

}  // namespace orvo
