#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvo::test {

// One way a package can be damaged, of those the package check reports.
// `Apply` rewrites zufa.eec in `dir`; false when the package has nothing
// the damage could hit (no data record, no NVM count).
struct PackageDamage {
  const char* name;
  bool (*plain)(std::vector<std::string>& lines);  // on the descrambled lines
  bool (*stored)(std::string& bytes);              // on the stored file, after scrambling
};

const std::vector<PackageDamage>& PackageDamages();

bool ApplyDamage(const PackageDamage& damage, const std::filesystem::path& dir);

}  // namespace orvo::test
