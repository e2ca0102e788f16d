#pragma once

#include <cstdint>
#include <map>

#include "app/session_options.h"
#include "tests/faults/fault_campaign.h"

namespace orvo::test {

// Virtual time a noisy update may take before it counts as hung: past every
// path's own give-ups, with a few seconds' delay on many replies.
inline constexpr Duration kNoisyRunLimit = std::chrono::hours(1);

// One update through a noisy line, and what the line did to it.
struct NoisyResult {
  CaseResult run;
  std::map<sim::LinkFault, int> faults;  // replies hit, by kind
  int replies_hit = 0;
  int host_sends_hit = 0;  // what the host sent, lost or damaged
};

// Runs one whole update of `path` with every reply of its unit exposed to
// noise at `rate` from `seed`, from "Start" to the outcome, in the fault
// kinds the path's line carries in any phase. With `host_rate`, what the
// host sends is lost or damaged too.
NoisyResult RunNoisy(const PathInfo& path, std::uint32_t seed, double rate,
                     const SessionOptions& options = {}, double host_rate = 0.0);

// The fault kinds in the order summaries show them, with their short names.
const std::map<sim::LinkFault, const char*>& NoiseKindNames();

}  // namespace orvo::test
