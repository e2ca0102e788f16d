#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "base/clock.h"

namespace orvo::sim {

// The commands a simulated unit tells apart, for faults and counting.
enum class UnitCommand {
  kConnect,
  kEnable,
  kReboot,
  kNvmLine,
  kAppOther,     // an application line that is none of the above
  kBootVersion,  // AN1310 information / AN851 read version
  kBootRead,     // read flash, the device id read included
  kBootErase,
  kBootWrite,
  kBootRestart,  // AN1310 run application / AN851 write data EEPROM
  kBootOther,
  kCount,
};
inline constexpr std::size_t kUnitCommandCount = static_cast<std::size_t>(UnitCommand::kCount);

enum class FaultKind {
  kDrop,       // the command is carried out, its reply is lost
  kCorrupt,    // the reply goes out damaged (a wrong check, or garbled text)
  kDelay,      // the reply comes `delay` later than usual
  kRefuse,     // application: the error reply; bootloader: not carried out, no answer
  kBusy,       // application: "Busy" instead of the normal reply
  kFailWrite,  // erase or write acknowledged but memory left unchanged
  kUnplug,     // the unit falls silent from this command on
};

// One planned fault: on occurrences `first` .. `first + count - 1` (counted
// from 1) of `command`; `count` 0 means every occurrence from `first` on.
struct Fault {
  UnitCommand command = UnitCommand::kConnect;
  FaultKind kind = FaultKind::kDrop;
  int first = 1;
  int count = 1;
  Duration delay{0};
};

class FaultPlan {
 public:
  void Add(const Fault& fault) { faults_.push_back(fault); }
  void Clear() { faults_.clear(); }
  // The first planned fault for this occurrence of `command`, if any.
  std::optional<Fault> For(UnitCommand command, int occurrence) const;

 private:
  std::vector<Fault> faults_;
};

}  // namespace orvo::sim
