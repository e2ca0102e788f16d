#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"

namespace orvo::sim {

// Everything that makes one simulated SLCD display controller differ from
// another, and the faults it can be told to show.
struct SlcdConfig {
  int model = 3;             // 1 SLCD, 2 SLCD5, 3 SLCD5-PLUS
  std::string version_text;  // the "vers" reply; empty: the model's own
  std::uint32_t flash_size = 0x100000;
  std::uint32_t sector_size = 4096;        // models 2 and 3; model 1 erases 64 KiB
  std::int64_t reported_sector_size = -1;  // "xma" reply override (-1: the real one)

  Duration reply_delay = std::chrono::milliseconds(2);
  Duration line_gap = std::chrono::milliseconds(20);            // between reply lines
  Duration erase_time = std::chrono::milliseconds(40);          // per sector
  Duration scan_time_per_kib = std::chrono::microseconds(500);  // blank check, checksum
  // The download: bytes wait in a receive buffer until written to flash at
  // `write_rate` bytes per second. XOFF goes out when `xoff_level` bytes
  // wait, XON when they have drained to `xon_level`.
  std::uint32_t write_rate = 1500;
  std::uint32_t buffer_size = 1024;
  std::uint32_t xoff_level = 768;
  std::uint32_t xon_level = 256;
  int load_steps = 3;  // ":loading" lines of "*LOAD"
  Duration load_step_time = std::chrono::milliseconds(300);

  // Faults.
  bool silent = false;              // answers nothing at all
  bool no_prompt = false;           // streams lines after any input, never ">"
  std::int64_t bang_after = -1;     // download: "!" after this many bytes
  std::int64_t stall_after = -1;    // download: stops writing flash (XOFF, no XON)
  bool wrong_checksum = false;      // "*CEXT a b" reports a wrong checksum
  std::int64_t lost_write_at = -1;  // download: the byte for this address never reaches flash
  int slow_erase_sector = -1;       // the erase of this sector takes `slow_erase_time`
  Duration slow_erase_time = std::chrono::seconds(25);
  bool endless_loading = false;  // "*LOAD" never finishes
};

}  // namespace orvo::sim
