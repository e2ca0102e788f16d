#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orvo::pack {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;

// Runs one orvo-pack command line (the arguments after the program name).
// Output goes to `out`, diagnostics to `err`.
int RunPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orvo::pack
