#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/display/slcd_config.h"
#include "sim/units/unit_config.h"

namespace orvo::sim {

// What plays behind the port: a unit with its bootloader, or a unit whose
// application hands the line to an SLCD display controller.
enum class SimKind { kUnit, kDisplay };

// Command line of `orvo-sim unit ...` and `orvo-sim display ...`.
struct SimOptions {
  SimKind kind = SimKind::kUnit;
  UnitConfig unit;
  SlcdConfig display;
  std::uint32_t baud = 19200;
  std::string flash_out;  // written at exit (and, for a unit, after each restart request)
  std::string flash_in;   // loaded into program memory at start
  bool once = false;      // end when the host closes the port
  bool help = false;
};

// Parses the arguments after the program name. On a mistake returns none and
// sets `error`.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kSimUsage;

}  // namespace orvo::sim
