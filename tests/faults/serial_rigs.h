#pragma once

#include <memory>

#include "sim/units/unit_model.h"
#include "tests/faults/path_rig.h"

namespace orvo::test {

// Puts `fault` in the unit's plan (the application's and the bootloader's).
void AddUnitFault(sim::UnitModel& unit, UnitFault fault);

// protocol "1310", "851" or "485" (NVM settings) over a converter.
std::unique_ptr<PathRig> MakeConverterRig(const char* protocol);
// protocol "1094" or "8512" over a COM port.
std::unique_ptr<PathRig> MakeComRig(const char* protocol);
// The display controller over a converter (100) or a COM port (150).
std::unique_ptr<PathRig> MakeDisplayRig(const char* protocol);
std::unique_ptr<PathRig> MakeHidRig();
std::unique_ptr<PathRig> MakeEthernetRig();

}  // namespace orvo::test
