#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvo::sim {

// `orvo-sim unit --count N [--plug-at T1,T2,...] ...`: N units, each an
// orvo-sim of its own on its own pseudo-terminal with its own serial number.
struct FleetOptions {
  int count = 1;
  // When each unit appears, in seconds from the start; units beyond the
  // list appear with the last one (at once without the option).
  std::vector<double> plug_at;
  // The arguments of each unit's own orvo-sim (without --count and
  // --plug-at); a --flash-out FILE becomes FILE-1, FILE-2, ...
  std::vector<std::string> unit_args;
};

// Takes --count and --plug-at out of `args`. None when neither is there (a
// single unit); on a mistake none with `error` set.
std::optional<FleetOptions> ParseFleetOptions(const std::vector<std::string>& args,
                                              std::string& error);

// The serial number of unit `index` (from 0) of `count`: "ORVOSIM01".
std::string FleetSerial(int index, int count);

// The arguments of unit `index`'s own orvo-sim.
std::vector<std::string> FleetUnitArgs(const FleetOptions& options, int index);

// Starts the units at their times; prints one line per unit as it appears,
// "PTY=SERIAL:0403:6001" (an ORVO_FTDI_DEVICES entry), and runs until SIGINT
// or SIGTERM, which it passes on to every unit. Status 1 when a unit does
// not start.
int RunFleet(const std::string& self, const FleetOptions& options);

}  // namespace orvo::sim
