#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/session_options.h"
#include "base/outcome.h"
#include "tests/faults/image_faults.h"
#include "tests/faults/package_damage.h"
#include "tests/faults/path_rig.h"

namespace orvo::test {

// One row of the fault matrix.
struct FaultCase {
  enum class Kind { kNone, kLine, kUnit, kUnplug, kPackage, kImage };
  std::string name;
  Kind kind = Kind::kNone;
  sim::LinkFault line = sim::LinkFault::kNone;
  int count = 1;  // replies the line fault acts on (0: all from then on)
  Duration delay{0};
  Phase phase = Phase::kConnect;
  UnitFault unit = UnitFault::kRefusal;
  const PackageDamage* damage = nullptr;
  ImageFault image = ImageFault::kEmpty;
};

// Every fault of the campaign, in the order the matrix shows them.
std::vector<FaultCase> AllFaultCases();

struct CaseResult {
  bool applicable = true;  // false: the path has no such phase, unit fault or package part
  bool finished = false;   // the outcome became final within the time limit
  bool fired = false;      // the fault was put in place (its phase was reached)
  Outcome outcome = Outcome::kIdle;
  bool memory_matches = false;
  bool outside_unchanged = true;          // nothing outside the package's range changed
  std::optional<std::size_t> changed_at;  // the first changed address outside it
  bool boot_untouched = true;             // nothing reached the bootloader's own area
  std::uint64_t heard = 0;                // what the host sent to the unit after "Start"
  Duration took{0};                       // virtual time from "Start" to the outcome
  std::string log;
};

// After a run of `rig` that began at `started` with `heard_before` bytes
// heard: lets the end state close what the path opened, then fills in the
// outcome, the unit's memory, what the host sent, the time and the log.
void FinishCase(PathRig& rig, Duration started, std::uint64_t heard_before, CaseResult& result);

// Runs one update of `path` under `fault` on the virtual clock, with the
// session's pacing and bootloader baud rate from `options`.
CaseResult RunCase(const PathInfo& path, const FaultCase& fault,
                   const SessionOptions& options = {});

// The cell text of the matrix: "ok", "failed", "aborted", "refused", "n/a";
// "HANG" when no outcome came, "unhit" when the fault's phase never came,
// "BOOT-HIT" when an erase or write reached the bootloader's area, "OUTSIDE"
// when memory outside the range changed, "WRONG-MEM" for a success whose
// memory differs, "refused+sent" for a refusal after bytes went to the unit.
std::string CellText(const CaseResult& result);

}  // namespace orvo::test
