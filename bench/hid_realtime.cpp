// orvo-hid-realtime DIR: the HID update of the package in DIR in real time,
// in this process: the session on the real clock and its engine loop, the
// simulated HID bootloader behind a backend that keeps the simulation's
// clock in step with the real one (a read waits, really, as long as the
// device takes to answer). Prints the wall seconds, the process's CPU seconds
// and the outcome. The device answers at once, as in orvo-update-floor.
// The machine has no virtual HID device to run the updater
// against, so this is the real-time run of the HID path.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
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
      return inner_->Write(report);
    }
    bool Read(orvo::HidReport& report, Duration timeout) override {
      owner_.Sync();
      const bool got = inner_->Read(report, timeout);
      // The simulated clock now stands where the reply came (or the wait
      // ended); the real clock catches up.
      const Duration behind = owner_.epoch_ + owner_.clock_.Now() - owner_.real_.Now();
      if (behind > Duration::zero()) owner_.real_.Sleep(behind);
      return got;
    }

   private:
    RealTimeHid& owner_;
    std::unique_ptr<orvo::HidConnection> inner_;
  };

  void Sync() {
    const Duration now = real_.Now() - epoch_;
    if (now > clock_.Now()) clock_.AdvanceTo(now);
  }

  orvo::RealClock& real_;
  Duration epoch_;
  orvo::VirtualClock clock_;
  orvo::sim::SimHidBackend sim_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvo-hid-realtime DIR\n");
    return 2;
  }
  orvo::StopSignal stop;
  orvo::RealClock clock(stop);
  orvo::EngineLoop loop(clock, stop);
  RealTimeHid hid(clock);
  // The device answers at once, as in the floor: what the wall time adds to
  // the floor is the host's own.
  orvo::sim::HidBootloaderConfig config;
  config.erase_time = Duration::zero();
  config.reply_delay = Duration::zero();
  orvo::sim::HidBootloaderModel bootloader(config);
  hid.sim().Plug(orvo::sim::SimHidInfo{}, &bootloader);
  orvo::BasicPlatform platform(clock, stop, argv[1], "orvo-hid-realtime");
  platform.set_hid(&hid);
  orvo::HeadlessView view;
  orvo::COrvoFirmwareUpdaterDlg dialog(view, platform, loop);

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
  std::printf("%.3f %.3f %s\n", wall, CpuSeconds() - cpu_start,
              std::string(orvo::OutcomeName(dialog.outcome())).c_str());
  return dialog.outcome() == orvo::Outcome::kSucceeded ? 0 : 1;
}
