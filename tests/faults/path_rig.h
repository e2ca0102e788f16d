#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/orvo_firmware_updater_dlg.h"
#include "sim/faults/link_faults.h"

namespace orvo::test {

// The phases of an update that a fault can be aimed at.
enum class Phase { kConnect, kEnable, kHandshake, kErase, kProgram, kVerify, kReset };

// Faults that the unit itself shows rather than the line.
enum class UnitFault { kRefusal, kBusy, kFlashWriteFails };

// One update path with its simulated unit, driven the same way for every
// fault: prepare, start, run (with `Drive` between events), compare memory.
class PathRig {
 public:
  virtual ~PathRig() = default;

  // False when the unit of this path cannot show the fault.
  virtual bool Supports(UnitFault fault) const = 0;
  // Builds the unit (with `unit_fault`, if set) and writes the package (and
  // image file, where the path takes one). The unit's line goes through
  // `injector()`.
  virtual void Prepare() = 0;
  // The session state in which `phase` runs; none when the path has no such phase.
  virtual std::optional<int> PhaseState(Phase phase) const = 0;
  // Presses "Start" (after what a user would wait for).
  virtual void Start() = 0;
  // Answers the path's dialogs as a user would; called between events.
  virtual void Drive() {}
  // Takes the unit off its link: the converter, port or HID device leaves,
  // the network cable is pulled.
  virtual void Unplug() = 0;
  // The unit's memory holds exactly what the package (or image) describes.
  virtual bool MemoryMatchesPackage() const = 0;

  virtual COrvoFirmwareUpdaterDlg& session() = 0;
  virtual EngineLoop& engine() = 0;
  // The working directory: the package and image files lie there.
  virtual const std::filesystem::path& folder() const = 0;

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

}  // namespace orvo::test
