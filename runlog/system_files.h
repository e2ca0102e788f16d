#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace orvo {

// Name of the updater's folder in the system's per-user state folder.
inline constexpr const char* kStateFolderName = "orvo-updater";

// Where the run logs go: the per-user state folder of the system plus
// "orvo-updater". Empty when the system names none. One backend file per
// system defines these.
std::filesystem::path LogDirectory();

enum class LogOpen {
  kNew,       // make a new file; fails when the name is taken
  kTruncate,  // make or empty the file
  kAppend,    // add to the end
};

// Opens a log file for binary writing, readable only by its owner where the
// system has such rights. Never through a link at the end of `path`, never
// an existing file of another user: a name planted in a shared folder must
// not make the program overwrite a file it can reach and the planter cannot.
// Null with `why` set (a short reason) when it cannot.
std::FILE* OpenLogFile(const std::filesystem::path& path, LogOpen mode, std::string& why);

}  // namespace orvo
