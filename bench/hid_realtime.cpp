// orvo-hid-realtime DIR [--fast] [--unit-times]: the HID update of the
// package in DIR in real time, in this process: the session on the real
// clock and its engine loop, the simulated HID bootloader behind a backend
// that keeps the simulation's clock in step with the real one (a read, or a
// write the device is not yet ready to take, waits really as long as the
// device takes). Prints the wall seconds, the process's CPU seconds, the
// outcome and the wire seconds: the least time the same reports need with
// a host that answers at once (each report at most once a USB frame, each
// read as soon as its reply is there, the device's own work in between). The device answers at
// once, as in orvo-update-floor, unless --unit-times gives it its modelled USB frames, erase, flash
// write and reply times; --fast paces by the device's replies. The machine has no virtual HID
// device to run the updater against, so this is the real-time run of the HID path.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "hid/hid_reports.h"
#include "sim/links/sim_hid.h"
#include "sim/units/hid_bootloader.h"

namespace {

using orvo::Duration;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The simulated device's clock follows the real one: before each call it is
// moved to the real time elapsed; a read that waits on the simulated clock
// is then waited out for real.
class RealTimeHid final : public orvo::HidBackend {
 public:
  explicit RealTimeHid(orvo::RealClock& real) : real_(real), epoch_(real.Now()), sim_(clock_) {}

  orvo::sim::SimHidBackend& sim() { return sim_; }

  bool Enumerate(std::vector<orvo::HidDeviceInfo>& devices) override {
    Sync();
    return sim_.Enumerate(devices);
  }
  std::unique_ptr<orvo::HidConnection> Open(std::string_view path) override {
    Sync();
    auto inner = sim_.Open(path);
    if (!inner) return nullptr;
    return std::make_unique<Connection>(*this, std::move(inner));
  }
  bool Watch(ChangeHandler handler) override { return sim_.Watch(std::move(handler)); }
  void Unwatch() override { sim_.Unwatch(); }

 private:
  class Connection final : public orvo::HidConnection {
   public:
    Connection(RealTimeHid& owner, std::unique_ptr<orvo::HidConnection> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    bool Write(const orvo::HidReport& report) override {
      owner_.Sync();
      const bool sent = inner_->Write(report);
      // A write the device was not ready for moved the simulated clock.
      owner_.CatchUp();
      return sent;
    }
    bool Read(orvo::HidReport& report, Duration timeout) override {
      owner_.Sync();
      const bool got = inner_->Read(report, timeout);
      // The simulated clock now stands where the reply came (or the wait
      // ended); the real clock catches up.
      owner_.CatchUp();
      return got;
    }

   private:
    RealTimeHid& owner_;
    std::unique_ptr<orvo::HidConnection> inner_;
  };

  void CatchUp() {
    const Duration behind = epoch_ + clock_.Now() - real_.Now();
    if (behind > Duration::zero()) real_.Sleep(behind);
  }

  void Sync() {
    const Duration now = real_.Now() - epoch_;
    if (now > clock_.Now()) clock_.AdvanceTo(now);
  }

  orvo::RealClock& real_;
  Duration epoch_;
  orvo::VirtualClock clock_;
  orvo::sim::SimHidBackend sim_;
};

// Replays `reports` against a fresh device with `config` on a virtual clock,
// as an instant host would send them: each as soon as the device takes it,
// each query and get-data reply read as soon as it is there.
double WireSeconds(const std::vector<orvo::HidReport>& reports,
                   const orvo::sim::HidBootloaderConfig& config) {
  orvo::VirtualClock clock;
  orvo::sim::SimHidBackend backend(clock);
  orvo::sim::HidBootloaderModel device(config);
  backend.Plug(orvo::sim::SimHidInfo{}, &device);
  auto connection = backend.Open(orvo::sim::SimHidInfo{}.path);
  if (!connection) return 0;
  const orvo::Duration start = clock.Now();
  for (const orvo::HidReport& report : reports) {
    if (!connection->Write(report)) break;
    const std::uint8_t command = report[orvo::kHidCommandByte];
    if (command == orvo::kHidQuery || command == orvo::kHidGetData) {
      orvo::HidReport reply{};
      connection->Read(reply, std::chrono::seconds(30));
    }
  }
  return std::chrono::duration<double>(clock.Now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  bool fast = false;
  bool unit_times = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fast") {
      fast = true;
    } else if (arg == "--unit-times") {
      unit_times = true;
    } else {
      argc = 0;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvo-hid-realtime DIR [--fast] [--unit-times]\n");
    return 2;
  }
  orvo::StopSignal stop;
  orvo::RealClock clock(stop);
  orvo::EngineLoop loop(clock, stop);
  RealTimeHid hid(clock);
  // The device answers at once, as in the floor: what the wall time adds to
  // the floor is the host's own.
  orvo::sim::HidBootloaderConfig config;
  if (!unit_times) {
    config.erase_time = Duration::zero();
    config.reply_delay = Duration::zero();
    config.write_time = Duration::zero();
    config.frame_time = Duration::zero();
  }
  orvo::sim::HidBootloaderModel bootloader(config);
  hid.sim().Plug(orvo::sim::SimHidInfo{}, &bootloader);
  orvo::BasicPlatform platform(clock, stop, argv[1], "orvo-hid-realtime");
  platform.set_hid(&hid);
  orvo::HeadlessView view;
  orvo::COrvoFirmwareUpdaterDlg dialog(view, platform, loop);
  if (fast) dialog.m_options.pacing = orvo::Pacing::kFast;

  // From start-up on, as the command line runs it.
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  const orvo::Duration settle_start = clock.Now();
  dialog.OnInitDialog();
  loop.RunUntil(
      [&] {
        return clock.Now() - settle_start >= 2 * orvo::kStepPeriod &&
               dialog.m_links.m_nDeviceScans == 0;
      },
      std::chrono::seconds(5));
  dialog.OnBnClickedStart();
  loop.RunUntil([&] { return orvo::IsFinal(dialog.outcome()); }, std::chrono::minutes(10));
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double wire = WireSeconds(bootloader.received(), config);
  std::printf("%.3f %.3f %s %.3f\n", wall, CpuSeconds() - cpu_start,
              std::string(orvo::OutcomeName(dialog.outcome())).c_str(), wire);
  return dialog.outcome() == orvo::Outcome::kSucceeded ? 0 : 1;
}
