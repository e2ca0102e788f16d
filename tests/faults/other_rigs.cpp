// Rigs of the display controller (over a converter and a COM port), the HID
// bootloader and the Ethernet unit.
#include <algorithm>

#include "package/path_table.h"
#include "sim/links/sim_port_lister.h"
#include "tests/display/display_session.h"
#include "tests/ethernet/ethernet_fixture.h"
#include "tests/faults/serial_rigs.h"
#include "tests/faults/unit_memory.h"
#include "tests/hid/hid_update_fixture.h"

namespace orvo::test {
namespace {

constexpr std::size_t kDisplayImageSize = 2000;

class DisplayRig final : public PathRig, public DisplaySessionTest {
 public:
  explicit DisplayRig(bool com_port) : com_port_(com_port) { platform.set_ports(&ports_); }
  void TestBody() override {}

  bool Supports(UnitFault) const override { return true; }
  void Prepare() override {
    sim::SlcdConfig config;
    if (unit_fault == UnitFault::kFlashWriteFails) config.lost_write_at = 1000;
    MakeUnit(config);
    if (unit_fault == UnitFault::kRefusal || unit_fault == UnitFault::kBusy) {
      AddUnitFault(unit->unit(), *unit_fault);
    }
    before_ = OldFirmware(unit->display().flash().size());
    unit->display().LoadFlash(0, before_);
    image_ = Image(kDisplayImageSize, 3);
    WriteImage(image_);
    WritePackage(dir.path(), PlainHeader(Header(com_port_ ? "150" : "100")));
    faulty_ = std::make_unique<sim::FaultyDeviceModel>(*unit, injector());
  }
  std::optional<int> PhaseState(Phase phase) const override {
    // Over a COM port the unit's application is connected in state 24.
    static constexpr int kStates[] = {1, 2, 13, 17, 18, 19, 20};
    if (com_port_ && phase == Phase::kConnect) return 24;
    return kStates[static_cast<int>(phase)];
  }
  void Start() override {
    if (com_port_) {
      // "Start", then the port chosen in the selection dialog (see Drive).
      serial.AddPort(kPortName, faulty_.get());
      ports_.Add(kPortName);
      Init();
      dialog->OnBnClickedStart();
    } else {
      PlugConverter(kConverterSerial, faulty_.get());
      Init();
      Tick();
      Tick();
      dialog->OnBnClickedStart();
    }
  }
  void Drive() override {
    if (com_port_ && !connected_ && !view.dialog.entries.empty()) {
      connected_ = true;
      loop.Post([this] { dialog->OnComportConnect(0); });
    }
  }
  void Unplug() override {
    if (com_port_) {
      serial.RemovePort(kPortName);
      ports_.Remove(kPortName);
    } else {
      d2xx.Unplug(kConverterSerial);
    }
  }
  // The image lies at address 0 of the display's flash; the range is the
  // whole sectors it takes.
  MemoryCheck CheckMemory() const override {
    MemoryCheck check;
    const auto flash = unit->display().flash();
    const std::size_t sector = unit->display().config().sector_size;
    const std::size_t end = (image_.size() + sector - 1) / sector * sector;
    check.matches_package = flash.size() >= end &&
                            std::equal(image_.begin(), image_.end(), flash.begin()) &&
                            std::all_of(flash.begin() + static_cast<std::ptrdiff_t>(image_.size()),
                                        flash.begin() + static_cast<std::ptrdiff_t>(end),
                                        [](std::uint8_t b) { return b == 0xFF; });
    check.changed_at = ChangedOutside(before_, flash, 0, end);
    check.outside_unchanged = !check.changed_at;
    return check;
  }
  UnitSnapshot Snapshot() const override {
    UnitSnapshot snapshot;
    snapshot.before = before_;
    snapshot.after.assign(unit->display().flash().begin(), unit->display().flash().end());
    snapshot.sector = unit->display().config().sector_size;
    return snapshot;
  }
  std::optional<std::filesystem::path> image_file() const override { return ImagePath(); }
  bool Carries(sim::LinkFault fault, Phase) const override {
    return fault != sim::LinkFault::kReorder;
  }

 private:
  bool com_port_;
  bool connected_ = false;
  sim::SimPortLister ports_;
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> before_;  // the display's flash before the run
  std::unique_ptr<sim::FaultyDeviceModel> faulty_;
};

class HidRig final : public PathRig, public HidUpdateTest {
 public:
  void TestBody() override {}

  bool Supports(UnitFault fault) const override { return fault == UnitFault::kFlashWriteFails; }
  void Prepare() override {
    image_ = WritePackage(pkg_);
    sim::HidBootloaderConfig config;
    config.fail_writes = unit_fault == UnitFault::kFlashWriteFails;
    bootloader = std::make_unique<sim::HidBootloaderModel>(config);
    bootloader->LoadFlash(0, OldFirmware(config.flash_size));
    before_ = bootloader->FlashRange(0, config.flash_size);
    faulty_ = std::make_unique<sim::FaultyHidModel>(*bootloader, injector());
  }
  std::optional<int> PhaseState(Phase phase) const override {
    static constexpr std::optional<int> kStates[] = {std::nullopt, std::nullopt, 4, 5, 7, 8, 9};
    return kStates[static_cast<int>(phase)];
  }
  void Start() override {
    hid.Plug(sim::SimHidInfo{}, faulty_.get());
    HidUpdateTest::Start();
  }
  void Unplug() override { hid.Unplug(sim::SimHidInfo{}.path); }
  MemoryCheck CheckMemory() const override {
    MemoryCheck check;
    check.matches_package = DeviceRange(pkg_) == image_;
    check.changed_at =
        ChangedOutside(before_, bootloader->FlashRange(0, bootloader->config().flash_size),
                       pkg_.offset, std::size_t{pkg_.end_address} + 1);
    check.boot_untouched = bootloader->boot_area_writes() == 0;
    check.outside_unchanged = !check.changed_at;
    return check;
  }
  UnitSnapshot Snapshot() const override {
    UnitSnapshot snapshot;
    snapshot.before = before_;
    snapshot.after = bootloader->FlashRange(0, bootloader->config().flash_size);
    return snapshot;
  }
  // Below the program memory region the bootloader reports.
  std::optional<AddressSpan> boot_area() const override {
    return AddressSpan{0, sim::HidBootloaderConfig{}.regions.front().address - 1};
  }
  bool Carries(sim::LinkFault fault, Phase) const override {
    return fault != sim::LinkFault::kReorder;
  }

 private:
  HidPackageSpec pkg_;
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> before_;  // program memory before the run
  std::unique_ptr<sim::FaultyHidModel> faulty_;
};

class EthernetRig final : public PathRig, public EthernetSessionTest {
 public:
  static bool Repeats(sim::LinkFault fault) {
    return fault == sim::LinkFault::kDuplicate || fault == sim::LinkFault::kLate ||
           fault == sim::LinkFault::kReorder;
  }

  void TestBody() override {}

  bool Supports(UnitFault fault) const override { return fault != UnitFault::kBusy; }
  void Prepare() override {
    image_ = ImageBytes(100);
    WritePackageAndImage(image_);
    sim::EthernetUnitConfig config;
    // Refusal: both enable attempts are answered "wrong password".
    if (unit_fault == UnitFault::kRefusal) config.rejected_passwords = 2;
    // Flash: the second data message reports a write error.
    if (unit_fault == UnitFault::kFlashWriteFails) config.error_data_message = 2;
    unit_ = &AddUnit(config);
    before_ = unit_->memory();
    network.SetFaults(kUnitHost, &injector());
  }
  std::optional<int> PhaseState(Phase phase) const override {
    static constexpr std::optional<int> kStates[] = {6, 7, 8, 9, 11, std::nullopt, 12};
    return kStates[static_cast<int>(phase)];
  }
  void Start() override {
    Init();
    EthernetSessionTest::Start();
  }
  void Drive() override {
    if (!chosen_ && dialog->m_nState == 5 && dialog->m_eth.m_ethernetDlg.confirm_enabled()) {
      chosen_ = true;
      Choose("K450");
    }
  }
  void Unplug() override { injector().Arm(sim::LinkFault::kMute, 0); }
  // The unit's memory is the image alone: there is nothing outside it.
  MemoryCheck CheckMemory() const override {
    MemoryCheck check;
    check.matches_package = unit_->memory() == image_;
    return check;
  }
  UnitSnapshot Snapshot() const override {
    UnitSnapshot snapshot;
    snapshot.before = before_;
    snapshot.after = unit_->memory();
    return snapshot;
  }
  std::optional<std::filesystem::path> image_file() const override {
    return dir.path() / "image.bin";
  }
  // The command connection (connect, enable) is a stream: it neither repeats
  // nor reorders. The unit messages from the handshake on are datagrams.
  bool Carries(sim::LinkFault fault, Phase phase) const override {
    return !Repeats(fault) || (phase != Phase::kConnect && phase != Phase::kEnable);
  }
  // Datagrams that come twice, late or out of order are the network's own
  // faults, on the unit's next datagram.
  void ArmLineFault(sim::LinkFault fault, int count, Duration delay) override {
    if (!Repeats(fault)) {
      PathRig::ArmLineFault(fault, count, delay);
      return;
    }
    sim::DatagramFault datagram;
    datagram.kind = fault == sim::LinkFault::kDuplicate ? sim::DatagramFaultKind::kDuplicate
                    : fault == sim::LinkFault::kLate    ? sim::DatagramFaultKind::kLate
                                                        : sim::DatagramFaultKind::kReorder;
    datagram.from = kUnitHost;
    for (int n = 1; n <= std::max(count, 1); ++n) {
      datagram.nth = n;
      network.AddDatagramFault(datagram);
    }
  }
  // Command lines, and unit messages other than the scan: the scan asks the
  // whole network, not this unit.
  std::uint64_t heard() const override {
    if (!unit_) return 0;
    return unit_->command_lines().size() + (unit_->captured() ? 1 : 0) +
           static_cast<std::uint64_t>(unit_->data_messages()) + (unit_->reset() ? 1 : 0);
  }

 private:
  std::vector<std::uint8_t> image_;
  std::vector<std::uint8_t> before_;  // the unit's image memory before the run
  sim::EthernetUnit* unit_ = nullptr;
  bool chosen_ = false;
};

}  // namespace

std::unique_ptr<PathRig> MakeDisplayRig(const char* protocol) {
  return std::make_unique<DisplayRig>(std::string(protocol) == "150");
}
std::unique_ptr<PathRig> MakeHidRig() {
  return std::make_unique<HidRig>();
}
std::unique_ptr<PathRig> MakeEthernetRig() {
  return std::make_unique<EthernetRig>();
}

// One rig per row of the path table, in its order, chosen by the row's link
// and package body.
const std::vector<PathInfo>& AllPaths() {
  static const std::vector<PathInfo> paths = [] {
    std::vector<PathInfo> list;
    for (const PathRow& row : kPathTable) {
      const std::string protocol = std::to_string(row.protocol);
      std::function<std::unique_ptr<PathRig>()> make;
      if (row.link == Link::kHid) {
        make = [] { return MakeHidRig(); };
      } else if (row.link == Link::kEthernet) {
        make = [] { return MakeEthernetRig(); };
      } else if (row.body == Body::kDisplayImage) {
        make = [protocol] { return MakeDisplayRig(protocol.c_str()); };
      } else if (row.link == Link::kComPort) {
        make = [protocol] { return MakeComRig(protocol.c_str()); };
      } else {
        make = [protocol] { return MakeConverterRig(protocol.c_str()); };
      }
      list.push_back({row.name.data(), std::move(make)});
    }
    return list;
  }();
  return paths;
}

const PathInfo* FindRig(const std::string& name) {
  for (const auto& path : AllPaths()) {
    if (path.name == name) return &path;
  }
  return nullptr;
}

SessionOptions Options(Pacing pacing, std::optional<std::uint32_t> boot_baud) {
  SessionOptions options;
  options.pacing = pacing;
  options.boot_baud = boot_baud;
  return options;
}

}  // namespace orvo::test
