// orvo-update-floor DIR SIM-OPTIONS...: the time the update of the package in
// DIR needs at the least, given the updater's own waits and 50 ms ticks, the
// pauses of its exchanges, and the unit's replies crossing the line at 19200
// baud. It runs the same update on the virtual clock against a unit that
// answers at once and whose host-to-unit bytes arrive at once, as they do on
// a pseudo-terminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "sim/links/sim_d2xx.h"
#include "sim/units/unit_model.h"

namespace {

using orvo::Duration;

constexpr std::uint32_t kLineBaud = 19200;
constexpr std::uint32_t kInstantBaud = 100'000'000;

// The unit's replies leave one byte at a time at the line's speed; the line
// underneath is so fast that the host's bytes arrive at once.
class PacedReplies final : public orvo::sim::DeviceModel {
 public:
  explicit PacedReplies(orvo::sim::DeviceModel& inner) : inner_(inner) {}
  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<orvo::sim::Emission>& out) override {
    std::vector<orvo::sim::Emission> replies;
    inner_.Receive(bytes, now, replies);
    for (const auto& reply : replies) {
      Duration at = std::max(reply.delay, busy_until_ - now);
      for (std::uint8_t byte : reply.bytes) {
        at += orvo::sim::ByteTime(kLineBaud);
        out.push_back({at, {byte}});
      }
      busy_until_ = now + at;
    }
  }
  void SetBaud(std::uint32_t) override {}

 private:
  orvo::sim::DeviceModel& inner_;
  Duration busy_until_{0};
};

// Keeps the simulated line at a speed where its own pacing vanishes.
class InstantD2xx final : public orvo::sim::SimD2xxDriver {
 public:
  using SimD2xxDriver::SimD2xxDriver;
  orvo::FT_STATUS FT_SetBaudRate(orvo::FT_HANDLE handle, std::uint32_t) override {
    return SimD2xxDriver::FT_SetBaudRate(handle, kInstantBaud);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orvo-update-floor DIR 1310|851 [device-id]\n");
    return 2;
  }
  orvo::sim::UnitConfig config;
  config.bootloader = std::strcmp(argv[2], "851") == 0 ? orvo::sim::UnitBootProtocol::kAn851
                                                       : orvo::sim::UnitBootProtocol::kAn1310;
  config.device_id = static_cast<std::uint16_t>(argc > 3 ? std::stoul(argv[3], nullptr, 0) : 674);
  config.app_reply_delay = Duration::zero();
  config.reboot_delay = Duration::zero();
  config.boot_reply_delay = Duration::zero();
  config.erase_time = Duration::zero();
  config.write_time = Duration::zero();
  config.run_application_delay = Duration::zero();
  orvo::sim::UnitModel unit(config);
  PacedReplies line(unit);

  orvo::StopSignal stop;
  orvo::VirtualClock clock;
  orvo::EngineLoop loop(clock, stop);
  InstantD2xx d2xx(clock);
  orvo::BasicPlatform platform(clock, stop, argv[1], "orvo-update-floor");
  platform.set_d2xx(&d2xx);
  orvo::HeadlessView view;
  orvo::COrvoFirmwareUpdaterDlg dialog(view, platform, loop);
  d2xx.Plug({"FLOOR001"}, &line);
  dialog.OnInitDialog();
  // The command line waits for the converter list to settle before "Start".
  loop.RunUntil([&] { return dialog.m_nSeenDeviceCount == 1; }, std::chrono::seconds(10));
  const Duration start = clock.Now();
  dialog.OnBnClickedStart();
  loop.RunUntil([&] { return orvo::IsFinal(dialog.outcome()); }, std::chrono::hours(10));
  const double seconds = std::chrono::duration<double>(clock.Now() - start).count();
  std::printf("%.3f %s\n", seconds, std::string(orvo::OutcomeName(dialog.outcome())).c_str());
  return dialog.outcome() == orvo::Outcome::kSucceeded ? 0 : 1;
}
