// Rigs of the display controller (over a converter and a COM port), the HID
// bootloader and the Ethernet unit.
#include <algorithm>

#include "tests/display/display_session.h"
#include "tests/ethernet/ethernet_fixture.h"
#include "tests/faults/serial_rigs.h"
#include "tests/hid/hid_update_fixture.h"

namespace orvo::test {
namespace {

constexpr std::size_t kDisplayImageSize = 2000;

class DisplayRig final : public PathRig, public DisplaySessionTest {
 public:
  explicit DisplayRig(bool com_port) : com_port_(com_port) {}
  void TestBody() override {}

  bool Supports(UnitFault) const override { return true; }
  void Prepare() override {
    sim::SlcdConfig config;
    if (unit_fault == UnitFault::kFlashWriteFails) config.lost_write_at = 1000;
    MakeUnit(config);
    if (unit_fault == UnitFault::kRefusal || unit_fault == UnitFault::kBusy) {
      AddUnitFault(unit->unit(), *unit_fault);
    }
    image_ = Image(kDisplayImageSize, 3);
    WriteImage(image_);
    WritePackage(dir.path(), PlainHeader(Header(com_port_ ? "150" : "100")));
    faulty_ = std::make_unique<sim::FaultyDeviceModel>(*unit, injector());
  }
  std::optional<int> PhaseState(Phase phase) const override {
    static constexpr int kStates[] = {1, 2, 13, 17, 18, 19, 20};
    return kStates[static_cast<int>(phase)];
  }
  void Start() override {
    if (com_port_) {
      // The port as the selection dialog leaves it; the machine runs from state 0.
      serial.AddPort(kPortName, faulty_.get());
      Init();
      if (!dialog->m_serialPort.OpenPort(kPortName) || !dialog->m_serialPort.ConfigurePort() ||
          !dialog->m_serialPort.SetPortTimeouts()) {
        ADD_FAILURE() << "the simulated port did not open";
        return;
      }
      dialog->m_bSerialPath = true;
      dialog->m_nLinkIndex = kLinkComPort;
      dialog->m_nState = 0;
      dialog->m_bStepping = true;
      dialog->SetOutcome(Outcome::kRunning);
    } else {
      PlugConverter(kConverterSerial, faulty_.get());
      Init();
      Tick();
      Tick();
      dialog->OnBnClickedStart();
    }
  }
  void Unplug() override {
    if (com_port_) {
      serial.RemovePort(kPortName);
    } else {
      d2xx.Unplug(kConverterSerial);
    }
  }
  bool MemoryMatchesPackage() const override {
    const auto flash = unit->display().flash();
    return flash.size() >= image_.size() && std::equal(image_.begin(), image_.end(), flash.begin());
  }

  COrvoFirmwareUpdaterDlg& session() override { return *DisplaySessionTest::dialog; }
  EngineLoop& engine() override { return DisplaySessionTest::loop; }
  const std::filesystem::path& folder() const override { return DisplaySessionTest::dir.path(); }

 private:
  bool com_port_;
  std::vector<std::uint8_t> image_;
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
    faulty_ = std::make_unique<sim::FaultyHidModel>(*bootloader, injector());
  }
  std::optional<int> PhaseState(Phase phase) const override {
    static constexpr std::optional<int> kStates[] = {std::nullopt, std::nullopt, 4, 5, 7, 8, 9};
    return kStates[static_cast<int>(phase)];
  }
  void Start() override {
    hid.Plug(sim::SimHidInfo{}, faulty_.get());
    dialog->OnInitDialog();
    loop.RunUntil([] { return false; }, 2 * kStepPeriod);
    dialog->OnBnClickedStart();
  }
  void Unplug() override { hid.Unplug(sim::SimHidInfo{}.path); }
  bool MemoryMatchesPackage() const override { return DeviceRange(pkg_) == image_; }

  COrvoFirmwareUpdaterDlg& session() override { return *HidUpdateTest::dialog; }
  EngineLoop& engine() override { return HidUpdateTest::loop; }
  const std::filesystem::path& folder() const override { return HidUpdateTest::dir.path(); }

 private:
  HidPackageSpec pkg_;
  std::vector<std::uint8_t> image_;
  std::unique_ptr<sim::FaultyHidModel> faulty_;
};

class EthernetRig final : public PathRig, public EthernetSessionTest {
 public:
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
    if (!chosen_ && dialog->m_nState == 5 && dialog->m_ethernetDlg.confirm_enabled()) {
      chosen_ = true;
      Choose("K450");
    }
  }
  void Unplug() override { injector().Arm(sim::LinkFault::kMute, 0); }
  bool MemoryMatchesPackage() const override { return unit_->memory() == image_; }

  COrvoFirmwareUpdaterDlg& session() override { return *EthernetSessionTest::dialog; }
  EngineLoop& engine() override { return EthernetSessionTest::loop; }
  const std::filesystem::path& folder() const override { return EthernetSessionTest::dir.path(); }

 private:
  std::vector<std::uint8_t> image_;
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

const std::vector<PathInfo>& AllPaths() {
  static const std::vector<PathInfo> paths = {
      {"1310", [] { return MakeConverterRig("1310"); }},
      {"851", [] { return MakeConverterRig("851"); }},
      {"NVM", [] { return MakeConverterRig("485"); }},
      {"SLCD/conv", [] { return MakeDisplayRig("100"); }},
      {"SLCD/COM", [] { return MakeDisplayRig("150"); }},
      {"1094/COM", [] { return MakeComRig("1094"); }},
      {"8512/COM", [] { return MakeComRig("8512"); }},
      {"HID", [] { return MakeHidRig(); }},
      {"Ethernet", [] { return MakeEthernetRig(); }},
  };
  return paths;
}

}  // namespace orvo::test
