// Rigs of the serial unit paths: AN1310, AN851 and the NVM update over a
// converter; AN1094 and AN851 frames over a COM port.
#include <algorithm>

#include "package/package_file.h"
#include "package/row_image.h"
#include "sim/units/an1094_bootloader.h"
#include "tests/comport/com_session_fixture.h"
#include "tests/faults/serial_rigs.h"
#include "tests/faults/unit_memory.h"
#include "tests/serial_engine/serial_update_fixture.h"

namespace orvo::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::UnitCommand;

}  // namespace

// Refusal: every enable gets the error reply. Busy: the first enable gets
// "Busy". Flash: the second write is acknowledged but leaves memory as it was.
void AddUnitFault(sim::UnitModel& unit, UnitFault fault) {
  switch (fault) {
    case UnitFault::kRefusal:
      unit.faults().Add({UnitCommand::kEnable, FaultKind::kRefuse, 1, 0});
      break;
    case UnitFault::kBusy:
      unit.faults().Add({UnitCommand::kEnable, FaultKind::kBusy, 1, 1});
      break;
    case UnitFault::kFlashWriteFails:
      unit.faults().Add({UnitCommand::kBootWrite, FaultKind::kFailWrite, 2, 1});
      break;
  }
}

namespace {

enum class ConverterKind { k1310, k851, kNvm };

class ConverterRig final : public PathRig, public SerialUpdateTest {
 public:
  explicit ConverterRig(ConverterKind kind) : kind_(kind) {}
  void TestBody() override {}

  void Prepare() override {
    sim::UnitConfig config;
    config.device_id = 674;
    PackageSpec pkg;
    pkg.end_address = 0x8FF;
    if (kind_ == ConverterKind::k1310) {
      // The AN1310 bootloader sits at the top of program memory.
      config.boot_start = config.flash_size - kAn1310BootSize;
      config.boot_size = kAn1310BootSize;
    } else if (kind_ == ConverterKind::k851) {
      config.bootloader = sim::UnitBootProtocol::kAn851;
      pkg.protocol = "851";
    } else if (kind_ == ConverterKind::kNvm) {
      pkg.protocol = "485";
      pkg.body = {"N=3", "W12", "W34", "W56"};
    }
    MakeUnit(config);
    if (unit_fault) AddUnitFault(*unit, *unit_fault);
    unit->flash().Load(0, OldFirmware(unit->flash().size()));
    before_.assign(unit->flash().bytes().begin(), unit->flash().bytes().end());
    boot_ = {config.boot_start, config.boot_start + config.boot_size - 1};
    image_ = WritePackage(pkg);
    range_ = {pkg.offset, pkg.end_address + 1};
    faulty_ = std::make_unique<sim::FaultyDeviceModel>(*unit, injector());
  }
  bool Supports(UnitFault fault) const override {
    return kind_ != ConverterKind::kNvm || fault != UnitFault::kFlashWriteFails;
  }
  bool Carries(sim::LinkFault fault, Phase) const override {
    return fault != sim::LinkFault::kReorder;
  }
  std::optional<int> PhaseState(Phase phase) const override {
    if (kind_ == ConverterKind::kNvm) {
      switch (phase) {
        case Phase::kConnect:
          return 1;
        case Phase::kEnable:
          return 2;
        case Phase::kProgram:
          return 21;
        default:
          return std::nullopt;
      }
    }
    static constexpr int kStates[] = {1, 2, 5, 7, 8, 9, 10};
    return kStates[static_cast<int>(phase)];
  }
  void Start() override { StartOn(*faulty_); }
  void Unplug() override { d2xx.Unplug(kConverterSerial); }
  MemoryCheck CheckMemory() const override {
    MemoryCheck check;
    if (kind_ == ConverterKind::kNvm) {
      check.matches_package = unit->nvm_lines() == std::vector<std::string>{"W12", "W34", "W56"};
      check.outside_unchanged = !check.changed_at;
      return check;
    }
    check.matches_package = unit->FlashRange(range_.first, range_.second) == image_;
    // Outside means outside the range the package's own header gives, which
    // a package fault may have moved.
    const PackageHeader& header = dialog->m_header;
    const bool header_range = header.m_nEndAddress >= header.m_nOffset;
    const std::size_t from = header_range ? header.m_nOffset : range_.first;
    const std::size_t to = header_range ? std::size_t{header.m_nEndAddress} + 1 : range_.second;
    check.changed_at = ChangedOutside(before_, unit->flash().bytes(), from, to);
    check.boot_untouched = unit->flash().protected_hits() == 0;
    check.outside_unchanged = !check.changed_at;
    return check;
  }
  UnitSnapshot Snapshot() const override {
    UnitSnapshot snapshot;
    snapshot.before = before_;
    snapshot.after.assign(unit->flash().bytes().begin(), unit->flash().bytes().end());
    snapshot.nvm_lines = unit->nvm_lines();
    return snapshot;
  }
  std::optional<AddressSpan> boot_area() const override {
    if (kind_ == ConverterKind::kNvm) return std::nullopt;
    return boot_;
  }

 private:
  static constexpr std::uint32_t kAn1310BootSize = 0x400;

  ConverterKind kind_;
  std::vector<std::uint8_t> image_;
  std::pair<std::uint32_t, std::uint32_t> range_;
  std::vector<std::uint8_t> before_;  // program memory before the run
  AddressSpan boot_;
  std::unique_ptr<sim::FaultyDeviceModel> faulty_;
};

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return bytes;
}

std::vector<std::uint32_t> Words(std::uint32_t seed, std::size_t count) {
  std::vector<std::uint32_t> values;
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back((seed * 0x10101u + static_cast<std::uint32_t>(i) * 0x3571u) & 0xFFFFFF);
  }
  return values;
}

enum class ComKind { k1094, k8512 };

class ComRig final : public PathRig, public ComSessionTest {
 public:
  explicit ComRig(ComKind kind) : kind_(kind) {}
  void TestBody() override {}

  void Prepare() override {
    sim::UnitConfig config;
    if (kind_ == ComKind::k1094) {
      config.bootloader = sim::UnitBootProtocol::kAn1094;
      config.device_id = 0x4D2F;
      WriteComPackage(
          Header("1094", "19759"),
          Instructions(0, Words(1, 32)) + Instructions(0x780, Words(2, 64)) + ":00000001FF\n");
      LoadExpectedRows();
    } else {
      config.bootloader = sim::UnitBootProtocol::kAn851;
      data_ = Pattern(128, 0x21);
      std::string body;
      for (std::size_t i = 0; i < data_.size(); i += 16) {
        body +=
            HexLine(0, static_cast<std::uint16_t>(0x800 + i),
                    std::vector<std::uint8_t>(data_.begin() + static_cast<std::ptrdiff_t>(i),
                                              data_.begin() + static_cast<std::ptrdiff_t>(i + 16)));
      }
      WriteComPackage(Header("8512", "177"), body + ":00000001FF\n");
    }
    unit = std::make_unique<sim::UnitModel>(config);
    if (unit_fault) AddUnitFault(*unit, *unit_fault);
    unit->flash().Load(0, OldFirmware(unit->flash().size()));
    // An AN1094 unit's row 0 starts with the jump into its bootloader.
    if (kind_ == ComKind::k1094) unit->flash().Load(0, sim::kAn1094ResetJump);
    before_.assign(unit->flash().bytes().begin(), unit->flash().bytes().end());
    faulty_ = std::make_unique<sim::FaultyDeviceModel>(*unit, injector());
    serial.AddPort(kPort, faulty_.get());
    ports.Add(kPort);
  }
  bool Supports(UnitFault) const override { return true; }
  bool Carries(sim::LinkFault fault, Phase) const override {
    return fault != sim::LinkFault::kReorder;
  }
  std::optional<int> PhaseState(Phase phase) const override {
    static constexpr std::optional<int> k1094[] = {24, 2, 25, std::nullopt, 28, 29, 31};
    static constexpr std::optional<int> k8512[] = {24, 2, 5, 7, 8, 9, 10};
    return (kind_ == ComKind::k1094 ? k1094 : k8512)[static_cast<int>(phase)];
  }
  void Drive() override {
    if (!connected_ && !view.dialog.entries.empty()) {
      connected_ = true;
      loop.Post([this] { dialog->OnComportConnect(0); });
    }
  }
  void Unplug() override {
    serial.RemovePort(kPort);
    ports.Remove(kPort);
  }
  MemoryCheck CheckMemory() const override;
  UnitSnapshot Snapshot() const override {
    UnitSnapshot snapshot;
    snapshot.before = before_;
    snapshot.after.assign(unit->flash().bytes().begin(), unit->flash().bytes().end());
    return snapshot;
  }
  // AN1094: words 0x100 to 0x6FF (two bytes of the package to a word); AN851:
  // the simulated unit's protected first 2 KiB.
  std::optional<AddressSpan> boot_area() const override {
    if (kind_ == ComKind::k1094) {
      return AddressSpan{sim::kAn1094BootFirstRow * 64 * 2,
                         (sim::kAn1094BootFirstRow + sim::kAn1094BootRows) * 64 * 2 - 1};
    }
    return AddressSpan{0, 0x7FF};
  }
  // The AN1094 path writes the rows its records fill, whatever the header says.
  bool header_range() const override { return kind_ == ComKind::k8512; }

 private:
  ComKind kind_;
  bool connected_ = false;
  void LoadExpectedRows();

  bool RowsMatchPackage() const;

  std::vector<std::uint8_t> data_;
  std::vector<std::uint8_t> before_;  // program memory before the run
  std::unique_ptr<RowImage> image_;   // the undamaged package's rows (1094)
  std::unique_ptr<sim::FaultyDeviceModel> faulty_;
};

// The rows the package describes, packed, with the unit's own reset jump in
// row 0 and its bootloader rows kept.
bool ComRig::RowsMatchPackage() const {
  const auto* boot = unit->an1094();
  for (std::uint32_t r = 0; r < kImageRows; ++r) {
    if (image_->rows[r].m_bEmpty) continue;
    std::array<std::uint8_t, kRowPackedBytes> expected = image_->rows[r].m_abPacked;
    if (r == 0) {
      std::copy(sim::kAn1094ResetJump.begin(), sim::kAn1094ResetJump.end(), expected.begin());
    }
    if (boot->Row(r) != expected) return false;
  }
  return true;
}

// AN851 over the COM port: the range is the header's (0x800 to 0x7FFF), the
// data first, erased memory after it. AN1094: the rows the records fill;
// every other row keeps the old firmware.
MemoryCheck ComRig::CheckMemory() const {
  MemoryCheck check;
  const auto after = unit->flash().bytes();
  check.boot_untouched = unit->flash().protected_hits() == 0 &&
                         (!unit->an1094() || unit->an1094()->boot_row_writes() == 0);
  if (kind_ == ComKind::k8512) {
    std::vector<std::uint8_t> expected(0x8000 - 0x800, 0xFF);
    std::copy(data_.begin(), data_.end(), expected.begin());
    check.matches_package = unit->FlashRange(0x800, 0x8000) == expected;
    // Outside the range the package's own header gives, which a package
    // fault may have moved.
    const PackageHeader& header = dialog->m_header;
    const bool header_range = header.m_nEndAddress >= header.m_nOffset;
    check.changed_at =
        ChangedOutside(before_, after, header_range ? header.m_nOffset : 0x800,
                       header_range ? std::size_t{header.m_nEndAddress} + 1 : 0x8000);
    check.outside_unchanged = !check.changed_at;
    return check;
  }
  if (!image_) return check;
  check.matches_package = RowsMatchPackage();
  for (std::uint32_t r = 0; r < sim::kAn1094Rows && r < kImageRows; ++r) {
    if (!image_->rows[r].m_bEmpty) continue;
    const std::size_t from = std::size_t{r} * sim::kAn1094RowSize;
    for (std::size_t i = from; i < from + sim::kAn1094RowSize; ++i) {
      if (after[i] != before_[i] && !check.changed_at) check.changed_at = i;
    }
  }
  check.outside_unchanged = !check.changed_at;
  return check;
}

void ComRig::LoadExpectedRows() {
  auto file = PackageFile::Open(dir.path() / kPackageFileName);
  auto image = std::make_unique<RowImage>();
  InitRowImage(*image);
  PackageHeader header;
  if (!file) return;
  ReadPackageHeader(*file, header);
  if (LoadRowImage(*image, *file) != kRowImageLoaded) return;
  PackRowImage(*image);
  image_ = std::move(image);
}

}  // namespace

std::unique_ptr<PathRig> MakeConverterRig(const char* protocol) {
  const std::string p = protocol;
  return std::make_unique<ConverterRig>(p == "1310"  ? ConverterKind::k1310
                                        : p == "851" ? ConverterKind::k851
                                                     : ConverterKind::kNvm);
}

std::unique_ptr<PathRig> MakeComRig(const char* protocol) {
  return std::make_unique<ComRig>(std::string(protocol) == "1094" ? ComKind::k1094
                                                                  : ComKind::k8512);
}

}  // namespace orvo::test
