#include "tests/cli/multi_unit_fixture.h"

#include <algorithm>

#include "sim/links/sim_serial.h"
#include "tests/comport/com_session_fixture.h"
#include "tests/faults/serial_rigs.h"

namespace orvo::test {
namespace {

// The package's range: small, so that many units update quickly.
constexpr std::uint32_t kConverterFirst = 0x800;
constexpr std::uint32_t kConverterLast = 0x8FF;
constexpr std::uint32_t kComFirst = 0x800;
constexpr std::uint32_t kComEnd = 0x8000;  // AN851 over a COM port: up to here
constexpr std::uint32_t kHidFirst = 0x1000;
constexpr std::uint32_t kHidLast = 0x13FF;  // one whole erase block
constexpr Duration kUnplugAt = std::chrono::seconds(3);

// One unit's machine on a virtual clock of its own.
class SimUnitHost final : public UnitHost {
 public:
  SimUnitHost(StopSignal& stop, const std::filesystem::path& dir)
      : loop_(clock_, stop), platform_(clock_, stop, dir, "orvo-test") {
    platform_.set_d2xx(&d2xx_);
    platform_.set_serial(&serial_);
    platform_.set_ports(&ports_);
    platform_.set_hid(&hid_);
  }
  EngineLoop& loop() override { return loop_; }
  BasicPlatform& platform() override { return platform_; }

  VirtualClock clock_;
  EngineLoop loop_;
  BasicPlatform platform_;
  sim::SimD2xxDriver d2xx_{clock_};
  sim::SimSerialBackend serial_{clock_};
  sim::SimPortLister ports_;
  sim::SimHidBackend hid_{clock_};
};

}  // namespace

const char* TroubleName(Trouble trouble) {
  switch (trouble) {
    case Trouble::kNone:
      return "none";
    case Trouble::kUnplugged:
      return "unplugged";
    case Trouble::kSilent:
      return "silent";
    case Trouble::kRefusing:
      return "refusing";
  }
  return "?";
}

MultiUnitTest::MultiUnitTest() {
  finder.set_d2xx(&finder_d2xx);
  finder.set_hid(&finder_hid);
  finder.set_ports(&finder_ports);
  settings.limit = std::chrono::minutes(10);
}

void MultiUnitTest::MakeUnits(MultiPath kind, int count, bool models_at_plug) {
  path = kind;
  switch (kind) {
    case MultiPath::kConverter: {
      link = Link::kConverter;
      HeaderFields fields;
      SetRange(fields, kConverterFirst, kConverterLast);
      fields.device_id = "674";
      fields.processor = "PIC18TEST";
      fields.connect = AppLine("01", "ID?");
      fields.enable = AppLine("01", "PWD=1234");
      fields.reboot = AppLine("01", "BOOT");
      fields.error_reply = "ERR";
      fields.end_code = "D";
      fields.protocol = "1310";
      image = PatternData(kConverterLast - kConverterFirst + 1);
      std::string plain = PlainHeader(fields);
      for (const auto& line : RecordLines(kConverterFirst, image)) plain += line + "\n";
      WritePackage(dir.path(), plain);
      range_first = kConverterFirst;
      break;
    }
    case MultiPath::kComPort: {
      link = Link::kComPort;
      const std::vector<std::uint8_t> data = PatternData(128);
      std::string body;
      for (std::size_t i = 0; i < data.size(); i += 16) {
        body += ComSessionTest::HexLine(
            0, static_cast<std::uint16_t>(kComFirst + i),
            std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(i),
                                      data.begin() + static_cast<std::ptrdiff_t>(i + 16)));
      }
      WritePackage(dir.path(),
                   PlainHeader(ComSessionTest::Header("8512", "177")) + body + ":00000001FF\n");
      image.assign(kComEnd - kComFirst, 0xFF);
      std::copy(data.begin(), data.end(), image.begin());
      range_first = kComFirst;
      break;
    }
    case MultiPath::kHid: {
      link = Link::kHid;
      HeaderFields fields;
      SetRange(fields, kHidFirst, kHidLast);
      fields.connect = AppLine("01", "ID?");
      fields.enable = AppLine("01", "PWD=1234");
      fields.reboot = AppLine("01", "BOOT");
      fields.protocol = "8750";
      image = PatternData(kHidLast - kHidFirst + 1);
      std::string plain = PlainHeader(fields);
      for (const auto& line : RecordLines(kHidFirst, image)) plain += line + "\n";
      WritePackage(dir.path(), plain);
      range_first = kHidFirst;
      break;
    }
  }
  for (int i = 0; i < count; ++i) {
    auto unit = std::make_unique<Unit>();
    unit->binding.link = link;
    if (kind == MultiPath::kConverter) {
      unit->binding.id = "UNIT000" + std::to_string(i + 1);
      sim::UnitConfig config;
      config.device_id = 674;
      config.boot_start = config.flash_size - 0x400;
      config.boot_size = 0x400;
      unit->config = config;
    } else if (kind == MultiPath::kComPort) {
      unit->binding.id = "/dev/ttyUSB" + std::to_string(i);
      sim::UnitConfig config;
      config.bootloader = sim::UnitBootProtocol::kAn851;
      unit->config = config;
    } else {
      unit->binding.id = "/dev/hidraw" + std::to_string(i);
      unit->hid = std::make_unique<sim::HidBootloaderModel>();
    }
    if (kind != MultiPath::kHid && !models_at_plug) {
      unit->serial = std::make_unique<sim::UnitModel>(unit->config);
    }
    units.push_back(std::move(unit));
  }
  for (auto& unit : units) {
    if (unit->binding.link == Link::kComPort) options.ports.push_back(unit->binding.id);
  }
}

UnitHostMaker MultiUnitTest::Maker() {
  return [this](const UnitBinding& binding, StopSignal& stop) -> std::unique_ptr<UnitHost> {
    auto host = std::make_unique<SimUnitHost>(stop, dir.path());
    for (auto& unit : units) {
      const bool own = unit->binding == binding;
      const bool answers = own && unit->trouble != Trouble::kSilent;
      if (own && unit->trouble == Trouble::kRefusing && unit->serial) {
        AddUnitFault(*unit->serial, UnitFault::kRefusal);
      }
      if (own && !unit->serial && path != MultiPath::kHid) {
        unit->serial = std::make_unique<sim::UnitModel>(unit->config);
      } else if (own && unit->serial && unit->plugged_before) {
        auto fresh = std::make_unique<sim::UnitModel>(unit->serial->config());
        fresh->flash().Load(0, unit->serial->flash().bytes());
        unit->serial = std::move(fresh);
      }
      if (own) unit->plugged_before = true;
      const std::string& id = unit->binding.id;
      switch (path) {
        case MultiPath::kConverter:
          host->d2xx_.Plug({id}, answers ? unit->serial.get() : nullptr);
          if (own && unit->trouble == Trouble::kUnplugged) host->d2xx_.UnplugAt(kUnplugAt, id);
          break;
        case MultiPath::kComPort:
          host->serial_.AddPort(id, answers ? unit->serial.get() : nullptr);
          host->ports_.Add(id);
          if (own && unit->trouble == Trouble::kUnplugged) {
            SimUnitHost* raw = host.get();
            host->clock_.At(kUnplugAt, [raw, id] {
              raw->serial_.RemovePort(id);
              raw->ports_.Remove(id);
            });
          }
          break;
        case MultiPath::kHid: {
          sim::SimHidInfo info;
          info.path = id;
          if (own && unit->trouble == Trouble::kUnplugged) {
            // The device leaves the bus in the middle of the program phase.
            sim::HidBootloaderConfig config;
            config.unplug_after_program_reports = 2;
            unit->hid = std::make_unique<sim::HidBootloaderModel>(config);
          }
          host->hid_.Plug(info, answers ? unit->hid.get() : nullptr);
          break;
        }
      }
    }
    return host;
  };
}

void MultiUnitTest::PlugAllIntoFinder() {
  for (auto& unit : units) PlugIntoFinderAt(finder_clock.Now(), *unit);
}

void MultiUnitTest::PlugIntoFinderAt(Duration t, const Unit& unit) {
  const std::string id = unit.binding.id;
  finder_clock.At(t, [this, id] {
    if (path == MultiPath::kConverter) finder_d2xx.Plug({id}, nullptr);
    if (path == MultiPath::kComPort) finder_ports.Add(id);
    if (path == MultiPath::kHid) {
      sim::SimHidInfo info;
      info.path = id;
      finder_hid.Plug(info, nullptr);
    }
  });
  if (t <= finder_clock.Now()) finder_clock.AdvanceTo(finder_clock.Now());
}

void MultiUnitTest::UnplugFromFinderAt(Duration t, const Unit& unit) {
  const std::string id = unit.binding.id;
  finder_clock.At(t, [this, id] {
    if (path == MultiPath::kConverter) finder_d2xx.Unplug(id);
    if (path == MultiPath::kComPort) finder_ports.Remove(id);
    if (path == MultiPath::kHid) finder_hid.Unplug(id);
  });
}

bool MultiUnitTest::MemoryMatches(const Unit& unit) const {
  const auto last = static_cast<std::uint32_t>(range_first + image.size());
  if (unit.hid) return unit.hid->FlashRange(range_first, last) == image;
  return unit.serial && unit.serial->FlashRange(range_first, last) == image;
}

const UnitReport* MultiUnitTest::ReportOf(const std::vector<UnitReport>& reports,
                                          const Unit& unit) const {
  for (const auto& report : reports) {
    if (report.unit == unit.binding) return &report;
  }
  return nullptr;
}

ManyUnitsEnv MultiUnitTest::Env() {
  return ManyUnitsEnv{Maker(), finder, interrupt, abort, summary, console, {}};
}

}  // namespace orvo::test
