#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvo {

// How the session paces its exchanges with a unit.
enum class Pacing {
  // The fixed pauses and step ticks units in the field have been updated with.
  kExact,
  // Each request goes out as soon as the previous reply has been judged; only
  // idle time goes, every rule, retry and check stays.
  kFast,
};

// What the front end asks of one session beyond the window's controls. Set
// before OnInitDialog; the defaults are the window's own behaviour.
struct SessionOptions {
  Pacing pacing = Pacing::kExact;
  // The baud rate of the bootloader phase, on paths whose bootloader measures
  // the rate itself; unset keeps the unit's own rate.
  std::optional<std::uint32_t> boot_baud;
  // The package named by path; empty means "zufa.eec" in the working folder.
  std::filesystem::path package;
};

}  // namespace orvo
