#include "sim/units/fault_plan.h"

namespace orvo::sim {

std::optional<Fault> FaultPlan::For(UnitCommand command, int occurrence) const {
  for (const Fault& fault : faults_) {
    if (fault.command != command || occurrence < fault.first) continue;
    if (fault.count == 0 || occurrence < fault.first + fault.count) return fault;
  }
  return std::nullopt;
}

}  // namespace orvo::sim
