#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/units/unit_config.h"

namespace orvo::sim {

// Command line of `orvo-sim unit ...`.
struct SimOptions {
  UnitConfig unit;
  std::uint32_t baud = 19200;
  std::string flash_out;  // written at exit and after each restart request
  std::string flash_in;   // loaded into program memory at start
  bool once = false;      // end when the host closes the port
  bool help = false;
};

// Parses the arguments after the program name. On a mistake returns none and
// sets `error`.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kSimUsage;

}  // namespace orvo::sim
