#pragma once

#include <filesystem>

namespace orvo::posix {

// $XDG_STATE_HOME/orvo-updater, or ~/.local/state/orvo-updater when the
// variable is unset, empty or not absolute (as the base directory rules
// say). Empty when neither names a folder.
std::filesystem::path LogDirectoryFrom(const char* xdg_state_home, const char* home);

}  // namespace orvo::posix
