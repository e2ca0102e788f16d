#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/live_summary.h"
#include "cli/many_units.h"
#include "cli/unit_session.h"
#include "sim/links/sim_d2xx.h"
#include "sim/links/sim_hid.h"
#include "sim/links/sim_port_lister.h"
#include "sim/units/hid_bootloader.h"
#include "sim/units/unit_model.h"
#include "tests/cli/recording_console.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {

// The paths a multi-unit run is tested on: AN1310 over converters, AN851
// frames over COM ports, the HID bootloader.
enum class MultiPath { kConverter, kComPort, kHid };

// What goes wrong with one unit.
enum class Trouble {
  kNone,
  kUnplugged,  // its link goes away during the update
  kSilent,     // nothing answers on its link
  kRefusing,   // the unit refuses the enable (serial units)
};

const char* TroubleName(Trouble trouble);

// Several simulated units of one path, each reached by a session of its own
// on its own virtual clock. Every unit's host lists every unit's link, but
// only its own leads to a unit: a session that is not bound to its unit
// meets the others (and refuses, or talks to a link where nothing answers).
class MultiUnitTest : public ::testing::Test {
 protected:
  struct Unit {
    UnitBinding binding;
    Trouble trouble = Trouble::kNone;
    std::unique_ptr<sim::UnitModel> serial;
    std::unique_ptr<sim::HidBootloaderModel> hid;
    // A unit plugged in again has been off: it starts in its application.
    bool plugged_before = false;
    sim::UnitConfig config;  // of the serial unit
  };

  MultiUnitTest();

  // Writes the package of `path` and makes `count` units for it. With
  // `models_at_plug` a serial unit's model is made when its host is.
  void MakeUnits(MultiPath path, int count, bool models_at_plug = false);
  // A host whose backends show every unit's link, with `unit`'s own leading
  // to its model.
  UnitHostMaker Maker();
  // Plugs every unit's link into the finder, now.
  void PlugAllIntoFinder();
  // The unit's link appears in the finder's list at `t`, or leaves it.
  void PlugIntoFinderAt(Duration t, const Unit& unit);
  void UnplugFromFinderAt(Duration t, const Unit& unit);
  // The unit's memory over the package's range equals the package's image.
  bool MemoryMatches(const Unit& unit) const;
  const UnitReport* ReportOf(const std::vector<UnitReport>& reports, const Unit& unit) const;
  ManyUnitsEnv Env();

  TempDir dir;
  MultiPath path = MultiPath::kConverter;
  Link link = Link::kConverter;
  std::vector<std::unique_ptr<Unit>> units;
  std::vector<std::uint8_t> image;  // the package's bytes over its range
  std::uint32_t range_first = 0;

  RecordingConsole console;
  LiveSummary summary{console, SummaryStyle::kPlain};
  UnitSessionSettings settings;
  CliOptions options;

  // The finder: lists units on a virtual clock of its own.
  StopSignal finder_stop;
  VirtualClock finder_clock;
  BasicPlatform finder{finder_clock, finder_stop, dir.path(), "orvo-test"};
  sim::SimD2xxDriver finder_d2xx{finder_clock};
  sim::SimHidBackend finder_hid{finder_clock};
  sim::SimPortLister finder_ports;
  StopSignal interrupt;
  StopSignal abort;
};

}  // namespace orvo::test
