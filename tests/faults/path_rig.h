#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults/link_faults.h"
#include "tests/support/session_rig.h"

namespace orvo::test {

// The phases of an update that a fault can be aimed at.
enum class Phase { kConnect, kEnable, kHandshake, kErase, kProgram, kVerify, kReset };

// Faults that the unit itself shows rather than the line.
enum class UnitFault { kRefusal, kBusy, kFlashWriteFails };

// Addresses first to last, inclusive, as a package's header and records give them.
struct AddressSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// What the unit's memory shows after a run, against what it held before.
struct MemoryCheck {
  bool matches_package = false;           // the range holds exactly what the package describes
  bool outside_unchanged = true;          // nothing outside the range changed
  std::optional<std::size_t> changed_at;  // the first changed address outside it
  bool boot_untouched = true;             // no erase or write reached the bootloader's own area
};

// The unit's memory as a test reads it, to hold against an expectation of
// its own: program memory (display flash, the Ethernet unit's image) before
// the run and now, in the addresses the package uses.
struct UnitSnapshot {
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> after;
  std::vector<std::string> nvm_lines;  // the NVM settings the unit holds
  std::size_t sector = 0;              // the display's erase sector
};

// One update path with its simulated unit, driven the same way for every
// fault: prepare, start, run (with `Drive` between events), compare memory.
class PathRig : public virtual SessionRig {
 public:
  // False when the unit of this path cannot show the fault.
  virtual bool Supports(UnitFault fault) const = 0;
  // Builds the unit (with `unit_fault`, if set) and writes the package (and
  // image file, where the path takes one). The unit's line goes through
  // `injector()`.
  virtual void Prepare() = 0;
  // The session state in which `phase` runs; none when the path has no such phase.
  virtual std::optional<int> PhaseState(Phase phase) const = 0;
  // Takes the unit off its link: the converter, port or HID device leaves,
  // the network cable is pulled.
  virtual void Unplug() = 0;
  // The unit's memory against the package (or image) and against the old
  // firmware it held everywhere before the run.
  virtual MemoryCheck CheckMemory() const = 0;
  // The unit's memory, whole, before the run and now.
  virtual UnitSnapshot Snapshot() const = 0;
  // The bootloader's own area in the package's addresses, for paths whose
  // packages carry a range (Offset, End Address) and records.
  virtual std::optional<AddressSpan> boot_area() const { return std::nullopt; }
  // Whether the header's Offset and End Address bound what the path writes.
  virtual bool header_range() const { return boot_area().has_value(); }
  // The image file the path reads beside the package (display, Ethernet).
  virtual std::optional<std::filesystem::path> image_file() const { return std::nullopt; }
  // False when the path's line cannot show `fault` in `phase` (a stream that
  // keeps its order never repeats or reorders).
  virtual bool Carries(sim::LinkFault /*fault*/, Phase /*phase*/) const { return true; }
  // Puts a line fault in place (see sim::LinkFaultInjector::Arm).
  virtual void ArmLineFault(sim::LinkFault fault, int count, Duration delay) {
    injector_.Arm(fault, count, delay);
  }
  // What the host sent to the unit: bytes, reports or datagrams' bytes.
  virtual std::uint64_t heard() const { return injector_.heard(); }

  sim::LinkFaultInjector& injector() { return injector_; }

  std::optional<UnitFault> unit_fault;

 private:
  sim::LinkFaultInjector injector_;
};

struct PathInfo {
  const char* name;
  std::function<std::unique_ptr<PathRig>()> make;
};

// Every update path, in the order the matrix shows them.
const std::vector<PathInfo>& AllPaths();
// The path of that name in AllPaths(), or null.
const PathInfo* FindRig(const std::string& name);

// Session options with the given pacing and bootloader baud rate.
SessionOptions Options(Pacing pacing, std::optional<std::uint32_t> boot_baud = std::nullopt);

}  // namespace orvo::test
