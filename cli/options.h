#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo {

enum ExitStatus {
  kExitSucceeded = 0,
  kExitFailed = 1,
  kExitUsage = 2,
  kExitRefused = 3,
  kExitAborted = 4,
  kExitTimedOut = 5,
};

struct CliOptions {
  std::string directory = ".";
  bool json = false;
  std::optional<double> timeout_seconds;
  bool yes = false;
  std::optional<std::string> port;  // the COM port list entry, by name or index
  bool try_later = false;
  // The Ethernet target to confirm: a unit's name, its address or "NotInList".
  std::optional<std::string> target;
  // The run's log goes here instead of the state folder.
  std::optional<std::string> log_file;
  // Lists the devices a unit may be and why each can or cannot be used.
  bool list_devices = false;
  // Reply-driven pacing instead of the exact pauses and ticks.
  bool fast = false;
  // The bootloader phase's baud rate, where the bootloader measures it.
  std::optional<std::uint32_t> boot_baud;
  // Every unit the package's link reaches, each in a session of its own.
  bool all = false;
  // Waits for units to appear and updates each as it comes.
  bool watch = false;
  // Every --port and --target given, in order (--all and --watch take
  // several; the single run takes the last).
  std::vector<std::string> ports;
  std::vector<std::string> targets;
  // The package named on the command line, as given; unset means zufa.eec
  // in `directory`.
  std::optional<std::string> package;
  bool show_help = false;
  bool show_version = false;
};

// Parses argv (without the program name). On a usage error returns nullopt
// and puts the reason in `error`.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kCliHelp;

}  // namespace orvo
