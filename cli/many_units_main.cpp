// The program's side of --all and --watch: real clocks and this system's
// backends for every unit, the interrupt keys and the terminal.
#include "cli/many_units_main.h"

#include <cstdio>
#include <memory>

#include "base/clock.h"
#include "cli/cli_host.h"
#include "cli/console_writer.h"
#include "cli/ethernet_discovery.h"
#include "cli/many_units.h"
#include "package/package_file.h"
#include "runlog/system_files.h"
#include "system/system_backends.h"

namespace orvo {
namespace {

// One unit's machine: a real clock, an engine loop and this system's
// backends, all its own.
class SystemUnitHost final : public UnitHost {
 public:
  SystemUnitHost(StopSignal& stop, const std::filesystem::path& dir)
      : clock_(stop), loop_(clock_, stop), platform_(loop_, stop, dir, "orvo-update") {}
  EngineLoop& loop() override { return loop_; }
  BasicPlatform& platform() override { return platform_; }

 private:
  RealClock clock_;
  EngineLoop loop_;
  RealPlatform platform_;
};

}  // namespace

int RunManyUnits(const CliOptions& options) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::absolute(options.directory, ec);
  // The package named on the command line, or zufa.eec in the folder.
  std::filesystem::path package = dir / kPackageFileName;
  if (options.package) {
    const std::filesystem::path named = std::filesystem::absolute(*options.package, ec);
    package = ec ? std::filesystem::path(*options.package) : named;
  }
  const auto link = PackageLink(package);
  if (!link) return -1;

  StopSignal interrupt;
  StopSignal abort;
  // The interrupt keys before any backend thread starts (they must not take
  // the signals), then the terminal's writer.
  CliHost host(interrupt);
  host.set_second_stop(&abort);
  ConsoleWriter console(&CliHost::WriteStream, CliHost::StreamsShareOnePlace());
  const SummaryStyle style = options.json                  ? SummaryStyle::kJson
                             : CliHost::StderrIsTerminal() ? SummaryStyle::kTerminal
                                                           : SummaryStyle::kPlain;
  LiveSummary summary(console, style);

  // The finder lists the units on this thread, with backends of its own.
  StopSignal finder_stop;
  RealClock finder_clock(finder_stop);
  EngineLoop finder_loop(finder_clock, finder_stop);
  RealPlatform finder(finder_loop, finder_stop, dir, "orvo-update");

  UnitSessionSettings settings;
  settings.session.pacing = options.fast ? Pacing::kFast : Pacing::kExact;
  settings.session.boot_baud = options.boot_baud;
  if (options.package) settings.session.package = package;
  settings.yes = options.yes;
  if (options.timeout_seconds) {
    settings.limit = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(*options.timeout_seconds));
  }
  settings.log_folder = LogDirectory();
  settings.version = ORVO_VERSION;

  ManyUnitsEnv env{[&dir](const UnitBinding&, StopSignal& stop) -> std::unique_ptr<UnitHost> {
                     return std::make_unique<SystemUnitHost>(stop, dir);
                   },
                   finder,
                   interrupt,
                   abort,
                   summary,
                   console,
                   {},
                   [&finder, &finder_loop](std::string& failure) {
                     return DiscoverEthernetUnits(finder, finder_loop, kEthernetDiscoveryWindow,
                                                  failure);
                   }};
  const int status = options.watch ? WatchUnits(*link, options, settings, env)
                                   : RunAllUnits(*link, options, settings, env);
  console.Finish();
  return status;
}

}  // namespace orvo
