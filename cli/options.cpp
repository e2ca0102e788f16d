#include "cli/options.h"

#include <algorithm>
#include <cstdlib>

namespace orvo {

const char* const kCliHelp =
    "Usage: orvo-update [OPTIONS] [PACKAGE]\n"
    "\n"
    "Runs one firmware update, as pressing \"Start\" in the updater's window would,\n"
    "with the package file PACKAGE, whatever its name, or without it the package\n"
    "zufa.eec of the working directory. A display or Ethernet package's image\n"
    "file is looked up beside the package.\n"
    "\n"
    "Options:\n"
    "  -C DIR             look for zufa.eec in DIR instead of the working directory\n"
    "                     (a relative PACKAGE is still taken from the current\n"
    "                     directory, not from DIR)\n"
    "  --json             print one JSON object per event on stdout\n"
    "  --timeout SECONDS  give up (and stop the update) after SECONDS\n"
    "  --yes              answer Yes to the updater's questions\n"
    "  --port NAME|INDEX  the serial port to connect (COM port packages, and USB\n"
    "                     HID packages whose bootloader is not yet running), by\n"
    "                     its name in the port list or its index there\n"
    "  --try-later        answer the port selection with Try-Later\n"
    "  --target NAME|IP|NotInList\n"
    "                     Ethernet: the unit to confirm in the target list (needed\n"
    "                     when more than one unit answers the discovery)\n"
    "  --log-file PATH    write the run's log to PATH (by default a new file in\n"
    "                     $XDG_STATE_HOME/orvo-updater, or ~/.local/state/orvo-updater)\n"
    "  --fast             pace each request by the unit's reply instead of the\n"
    "                     fixed pauses and ticks (the exact pace is the default)\n"
    "  --boot-baud N      talk to the bootloader at N baud (bootloaders that\n"
    "                     measure the baud rate themselves only)\n"
    "  --all              update every unit the package's link reaches at once,\n"
    "                     each in a session of its own: every unit's converter,\n"
    "                     every HID bootloader, the ports of each --port, the\n"
    "                     Ethernet units of each --target, or with --target all\n"
    "                     every unit that answers the discovery (one after another)\n"
    "  --watch            wait for units to appear (converters, HID bootloaders,\n"
    "                     the ports of each --port) and update each as it comes;\n"
    "                     a unit is updated again only after it was unplugged.\n"
    "                     Ctrl-C stops watching and lets running updates finish,\n"
    "                     a second Ctrl-C aborts them\n"
    "  --list             list the converters, serial ports and HID bootloaders\n"
    "                     attached, and why each can or cannot be used; then exit\n"
    "  --version          print the version and exit\n"
    "  --help             print this help and exit\n"
    "\n"
    "Without --port, a package that needs a port asks for it on the terminal; with\n"
    "no terminal it lists the ports on stderr and ends with status 2. The port\n"
    "list is the system's serial ports, or ORVO_SERIAL_PORTS (PATH[,PATH...]).\n"
    "\n"
    "Exit status: 0 succeeded, 1 failed, 2 usage, 3 refused at Start, 4 aborted,\n"
    "5 timed out.\n";

namespace {

bool TakePackage(CliOptions& options, const std::string& name, std::string& error) {
  if (name.empty()) {
    error = "the package needs a file name";
    return false;
  }
  if (options.package) {
    error = "only one package may be named, not both '" + *options.package + "' and '" + name + "'";
    return false;
  }
  options.package = name;
  return true;
}

}  // namespace

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          std::string& error) {
  CliOptions options;
  bool only_names = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    // The package: any argument that is no option, and after "--" every one.
    if (only_names || !arg.starts_with('-')) {
      if (!TakePackage(options, arg, error)) return std::nullopt;
    } else if (arg == "--help" || arg == "-h") {
      options.show_help = true;
    } else if (arg == "--version") {
      options.show_version = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--list") {
      options.list_devices = true;
    } else if (arg == "--log-file") {
      const std::string* file = value("--log-file");
      if (!file) return std::nullopt;
      if (file->empty()) {
        error = "--log-file needs a file name";
        return std::nullopt;
      }
      options.log_file = *file;
    } else if (arg == "--fast") {
      options.fast = true;
    } else if (arg == "--boot-baud") {
      const std::string* text = value("--boot-baud");
      if (!text) return std::nullopt;
      char* end = nullptr;
      const unsigned long baud = std::strtoul(text->c_str(), &end, 10);
      if (end == text->c_str() || *end != '\0' || (*text)[0] == '-' || baud < 300 ||
          baud > 3000000) {
        error = "--boot-baud needs a baud rate from 300 to 3000000, not '" + *text + "'";
        return std::nullopt;
      }
      options.boot_baud = static_cast<std::uint32_t>(baud);
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--watch") {
      options.watch = true;
    } else if (arg == "--try-later") {
      options.try_later = true;
    } else if (arg == "--port") {
      const std::string* port = value("--port");
      if (!port) return std::nullopt;
      if (port->empty()) {
        error = "--port needs a port name or index";
        return std::nullopt;
      }
      options.port = *port;
      options.ports.push_back(*port);
    } else if (arg == "-C") {
      const std::string* dir = value("-C");
      if (!dir) return std::nullopt;
      options.directory = *dir;
    } else if (arg == "--target") {
      const std::string* target = value("--target");
      if (!target) return std::nullopt;
      if (target->empty()) {
        error = "--target needs a unit's name, its address or NotInList";
        return std::nullopt;
      }
      options.target = *target;
      options.targets.push_back(*target);
    } else if (arg == "--timeout") {
      const std::string* text = value("--timeout");
      if (!text) return std::nullopt;
      char* end = nullptr;
      double seconds = std::strtod(text->c_str(), &end);
      if (end == text->c_str() || *end != '\0' || !(seconds > 0) || seconds > 1e6) {
        error = "--timeout needs a positive number of seconds, not '" + *text + "'";
        return std::nullopt;
      }
      options.timeout_seconds = seconds;
    } else if (arg == "--") {
      only_names = true;
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  if (options.all && options.watch) {
    error = "--all and --watch exclude each other";
    return std::nullopt;
  }
  if ((options.all || options.watch) && (options.log_file || options.try_later)) {
    error = std::string(options.all ? "--all" : "--watch") +
            " writes one log per unit and connects every port; it takes neither --log-file "
            "nor --try-later";
    return std::nullopt;
  }
  if (std::find(options.targets.begin(), options.targets.end(), "all") != options.targets.end() &&
      (!options.all || options.targets.size() > 1)) {
    error = "--target all goes with --all and without another --target";
    return std::nullopt;
  }
  if (options.port && options.try_later) {
    error = "--port and --try-later exclude each other";
    return std::nullopt;
  }
  return options;
}

}  // namespace orvo
