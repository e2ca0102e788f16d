// orvo-update-floor DIR [device-id]: the time the update of the package in
// DIR needs at the least, given the updater's own waits and 50 ms ticks, the
// pauses of its exchanges, and the unit's replies crossing the line at 19200
// baud. It runs the same update on the virtual clock against a unit that
// answers at once and whose host-to-unit bytes arrive at once, as they do on
// a pseudo-terminal. The package's protocol picks the path, and the path
// table its link and the unit's bootloader:
//   converter  the converter's serial unit
//   COM port   the same unit on the port, chosen in the port dialog
//   HID        the USB HID bootloader (reports take no line time)
//   Ethernet   the Ethernet unit on a simulated network without delay
//              (the package's EnableCmd must be "PWD=4711" and its
//              RebootCmd "BOOT", as bench/all_paths.sh builds it); the
//              first unit in the target list is confirmed at once
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "package/package_check.h"
#include "package/path_table.h"
#include "sim/ethernet/sim_ethernet_unit.h"
#include "sim/ethernet/sim_socket_layer.h"
#include "sim/links/sim_d2xx.h"
#include "sim/links/sim_hid.h"
#include "sim/links/sim_port_lister.h"
#include "sim/links/sim_serial.h"
#include "sim/units/hid_bootloader.h"
#include "sim/units/unit_model.h"

namespace {

using orvo::Duration;

constexpr std::uint32_t kLineBaud = 19200;
constexpr std::uint32_t kInstantBaud = 100'000'000;
constexpr const char* kPortName = "/dev/floor0";
constexpr const char* kUpdaterHost = "10.77.0.1";
constexpr const char* kUnitHost = "10.77.0.2";
constexpr const char* kEthEnable = "PWD=4711";
constexpr const char* kEthReboot = "BOOT";
constexpr int kTargetChoiceState = 5;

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

// Keeps the simulated converter at a speed where its own pacing vanishes.
class InstantD2xx final : public orvo::sim::SimD2xxDriver {
 public:
  using SimD2xxDriver::SimD2xxDriver;
  orvo::FT_STATUS FT_SetBaudRate(orvo::FT_HANDLE handle, std::uint32_t) override {
    return SimD2xxDriver::FT_SetBaudRate(handle, kInstantBaud);
  }
};

// The same for the simulated COM port: whatever baud rate the updater sets,
// the port's line runs at the instant speed.
class InstantIo final : public orvo::SerialIo {
 public:
  explicit InstantIo(std::unique_ptr<orvo::SerialIo> inner) : inner_(std::move(inner)) {}
  bool GetSettings(orvo::SerialSettings& s) override { return inner_->GetSettings(s); }
  bool SetSettings(const orvo::SerialSettings& s) override {
    orvo::SerialSettings fast = s;
    fast.baud = kInstantBaud;
    return inner_->SetSettings(fast);
  }
  bool GetTimeouts(orvo::SerialTimeouts& t) override { return inner_->GetTimeouts(t); }
  bool SetTimeouts(const orvo::SerialTimeouts& t) override { return inner_->SetTimeouts(t); }
  bool Write(std::span<const std::uint8_t> bytes, Duration timeout, std::size_t& written) override {
    return inner_->Write(bytes, timeout, written);
  }
  bool Read(std::span<std::uint8_t> buffer, Duration timeout, std::size_t& count) override {
    return inner_->Read(buffer, timeout, count);
  }
  void Purge(bool receive, bool transmit) override { inner_->Purge(receive, transmit); }

 private:
  std::unique_ptr<orvo::SerialIo> inner_;
};

class InstantSerial final : public orvo::SerialBackend {
 public:
  explicit InstantSerial(orvo::sim::SimSerialBackend& inner) : inner_(inner) {}
  std::unique_ptr<orvo::SerialIo> Open(std::string_view name) override {
    auto io = inner_.Open(name);
    if (!io) return nullptr;
    return std::make_unique<InstantIo>(std::move(io));
  }

 private:
  orvo::sim::SimSerialBackend& inner_;
};

// A unit whose own work takes no time.
// It speaks the path's serial bootloader; AN1310 where the path has none.
orvo::sim::UnitConfig InstantUnit(orvo::Bootloader bootloader, std::uint16_t device_id) {
  orvo::sim::UnitConfig config;
  config.bootloader = bootloader == orvo::Bootloader::kAn851 ? orvo::sim::UnitBootProtocol::kAn851
                      : bootloader == orvo::Bootloader::kAn1094
                          ? orvo::sim::UnitBootProtocol::kAn1094
                          : orvo::sim::UnitBootProtocol::kAn1310;
  config.device_id = device_id;
  config.app_reply_delay = Duration::zero();
  config.reboot_delay = Duration::zero();
  config.boot_reply_delay = Duration::zero();
  config.erase_time = Duration::zero();
  config.write_time = Duration::zero();
  config.run_application_delay = Duration::zero();
  return config;
}

// An Ethernet unit whose replies, bootloader start and erase take no time.
orvo::sim::EthernetUnitConfig InstantEthernetUnit() {
  orvo::sim::EthernetUnitConfig config;
  config.enable_command = kEthEnable;
  config.reboot_command = kEthReboot;
  config.bootloader_start = Duration::zero();
  config.reply_delay = Duration::zero();
  config.erase_time = Duration::zero();
  config.write_time = Duration::zero();
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvo-update-floor DIR [device-id]\n");
    return 2;
  }
  const orvo::PackageFileCheck package =
      orvo::CheckPackageFile(std::filesystem::path(argv[1]) / "zufa.eec");
  const orvo::PathRow* path = orvo::FindPath(package.result.header.m_nProtocol);
  if (package.read != orvo::FileReadStatus::kOk || !path) {
    std::fprintf(stderr, "orvo-update-floor: %s/zufa.eec is no package of a known path\n", argv[1]);
    return 2;
  }
  const bool com = path->link == orvo::Link::kComPort;
  const bool hid = path->link == orvo::Link::kHid;
  const bool eth = path->link == orvo::Link::kEthernet;
  const auto device_id =
      static_cast<std::uint16_t>(argc > 2 ? std::stoul(argv[2], nullptr, 0) : 674);

  orvo::sim::UnitModel unit(InstantUnit(path->bootloader, device_id));
  PacedReplies line(unit);
  orvo::sim::HidBootloaderConfig boot;
  boot.erase_time = Duration::zero();
  boot.reply_delay = Duration::zero();
  boot.write_time = Duration::zero();
  boot.frame_time = Duration::zero();
  orvo::sim::HidBootloaderModel hid_unit(boot);

  orvo::StopSignal stop;
  orvo::VirtualClock clock;
  orvo::EngineLoop loop(clock, stop);
  InstantD2xx d2xx(clock);
  orvo::sim::SimSerialBackend serial(clock);
  InstantSerial instant_serial(serial);
  orvo::sim::SimPortLister ports;
  orvo::sim::SimHidBackend hid_backend(clock);
  orvo::sim::SimNetwork network(clock, Duration::zero());
  orvo::sim::SimSocketLayer sockets(network, loop, kUpdaterHost);
  std::unique_ptr<orvo::sim::SimEthernetUnit> eth_unit;
  orvo::BasicPlatform platform(clock, stop, argv[1], "orvo-update-floor");
  platform.set_d2xx(&d2xx);
  platform.set_serial(&instant_serial);
  platform.set_ports(&ports);
  platform.set_hid(&hid_backend);
  orvo::HeadlessView view;
  orvo::COrvoFirmwareUpdaterDlg dialog(view, platform, loop);
  if (com) {
    serial.AddPort(kPortName, &line);
    ports.Add(kPortName);
  } else if (eth) {
    platform.set_sockets(&sockets);
    eth_unit = std::make_unique<orvo::sim::SimEthernetUnit>(network, clock, kUnitHost,
                                                            InstantEthernetUnit());
  } else if (hid) {
    hid_backend.Plug(orvo::sim::SimHidInfo{}, &hid_unit);
  } else {
    d2xx.Plug({"FLOOR001"}, &line);
  }
  // From start-up on, as the command line runs it: "Start" once the
  // converter monitor has seen what is attached.
  const Duration start = clock.Now();
  dialog.OnInitDialog();
  loop.RunUntil(
      [&] {
        return clock.Now() - start >= 2 * orvo::kStepPeriod && dialog.m_links.m_nDeviceScans == 0;
      },
      std::chrono::seconds(5));
  dialog.OnBnClickedStart();
  if (com) {
    // The command line's --port picks the listed port once the list is in.
    loop.RunUntil([&] { return !view.dialog.entries.empty(); }, std::chrono::seconds(10));
    loop.Post([&] { dialog.OnComportConnect(0); });
  } else if (eth) {
    // The command line's --target confirms the unit once the list offers it.
    orvo::CEthernetDlg& targets = dialog.m_eth.m_ethernetDlg;
    loop.RunUntil(
        [&] { return dialog.m_nState == kTargetChoiceState && targets.confirm_enabled(); },
        std::chrono::seconds(30));
    loop.Post([&dialog] {
      dialog.OnEthernetSelChange(0);
      dialog.OnEthernetConfirm();
    });
  }
  loop.RunUntil([&] { return orvo::IsFinal(dialog.outcome()); }, std::chrono::hours(10));
  const double seconds = std::chrono::duration<double>(clock.Now() - start).count();
  std::printf("%.3f %s\n", seconds, std::string(orvo::OutcomeName(dialog.outcome())).c_str());
  return dialog.outcome() == orvo::Outcome::kSucceeded ? 0 : 1;
}
