#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/path_rig.h"

namespace orvo::test {

// What a damage may take from the path's unit: its bootloader's own area,
// and whether the path's packages carry a range in their header.
struct DamageContext {
  std::optional<AddressSpan> boot;
  bool header_range = false;
};

// One way a package can be damaged. `Apply` rewrites zufa.eec in `dir`;
// false when the package has nothing the damage could hit (no data record,
// no NVM count, no range or boot area).
struct PackageDamage {
  std::string name;
  // On the descrambled lines.
  std::function<bool(std::vector<std::string>& lines, const DamageContext& context)> plain;
  bool (*stored)(std::string& bytes) = nullptr;  // on the stored file, after scrambling
  bool header_line = false;                      // it damages one of the ten header lines
};

const std::vector<PackageDamage>& PackageDamages();

bool ApplyDamage(const PackageDamage& damage, const std::filesystem::path& dir,
                 const DamageContext& context);

}  // namespace orvo::test
