#include "sim/tool/sim_options.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace orvo::sim {

const char* const kSimUsage =
    "usage: orvo-sim unit --protocol 1310|851 [options]\n"
    "       orvo-sim ethernet [options]   (see orvo-sim ethernet --help)\n"
    "  Opens a pseudo-terminal, prints its path, and plays a unit behind it.\n"
    "  --baud N            pacing of the unit's replies (19200)\n"
    "  --device-id N       11-bit processor id (0x0B1); --revision N (3)\n"
    "  --version MAJ.MIN   bootloader version (1.5)\n"
    "  --address AA        the unit's two address characters (01)\n"
    "  --password P        enable password (1234)\n"
    "  --error-reply TEXT  the unit's refusal (ERR)\n"
    "  --connect-tag TTTT  four characters before the address in the connect reply\n"
    "  --connect P --enable P --reboot P   command payloads (ID? EN BOOT)\n"
    "  --flash-size N --boot-start N --boot-size N   memory (0x10000 0 0x800)\n"
    "  --erase-block N --write-block N   AN1310 block sizes (64 64)\n"
    "  --no-checksum       accept command lines whatever their checksum\n"
    "  --pp                AN851 write lengths count 2-byte words\n"
    "  --in-bootloader     start in the bootloader (the application is silent)\n"
    "  --answer-run        AN1310: answer the run-application request\n"
    "  --flash-in FILE     load program memory from FILE at start\n"
    "  --flash-out FILE    write program memory to FILE at exit and on restart\n"
    "  --once              end when the host closes the port\n";

namespace {

bool ParseNumber(const std::string& text, std::uint32_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFul) return false;
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

}  // namespace

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string& error) {
  SimOptions options;
  if (args.empty() || args[0] != "unit") {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
      options.help = true;
      return options;
    }
    error = "expected the device kind \"unit\"";
    return std::nullopt;
  }
  bool have_protocol = false;
  UnitConfig& unit = options.unit;

  using Setter = std::function<bool(const std::string&)>;
  auto number = [](auto& field, std::uint32_t max) {
    return [&field, max](const std::string& text) {
      std::uint32_t value = 0;
      if (!ParseNumber(text, value) || value > max) return false;
      field = static_cast<std::remove_reference_t<decltype(field)>>(value);
      return true;
    };
  };
  auto text = [](std::string& field) {
    return [&field](const std::string& value) {
      field = value;
      return true;
    };
  };
  const std::map<std::string, Setter> with_value = {
      {"--protocol",
       [&](const std::string& value) {
         have_protocol = true;
         if (value == "1310")
           unit.bootloader = UnitBootProtocol::kAn1310;
         else if (value == "851" || value == "8512")
           unit.bootloader = UnitBootProtocol::kAn851;
         else
           return false;
         return true;
       }},
      {"--baud",
       [&](const std::string& value) {
         return ParseNumber(value, options.baud) && options.baud > 0;
       }},
      {"--device-id", number(unit.device_id, 0x7FF)},
      {"--revision", number(unit.revision, 0x1F)},
      {"--version",
       [&](const std::string& value) {
         const auto dot = value.find('.');
         std::uint32_t major = 0;
         std::uint32_t minor = 0;
         if (dot == std::string::npos || !ParseNumber(value.substr(0, dot), major) ||
             !ParseNumber(value.substr(dot + 1), minor) || major > 255 || minor > 255) {
           return false;
         }
         unit.version_major = static_cast<int>(major);
         unit.version_minor = static_cast<int>(minor);
         return true;
       }},
      {"--address",
       [&](const std::string& value) {
         if (value.size() != 2) return false;
         unit.address = value;
         return true;
       }},
      {"--password", text(unit.password)},
      {"--error-reply", text(unit.error_reply)},
      {"--connect-tag",
       [&](const std::string& value) {
         if (value.size() != 4) return false;
         unit.connect_reply_tag = value;
         return true;
       }},
      {"--connect", text(unit.connect_payload)},
      {"--enable", text(unit.enable_payload)},
      {"--reboot", text(unit.reboot_payload)},
      {"--flash-size", number(unit.flash_size, 0x400000)},
      {"--boot-start", number(unit.boot_start, 0xFFFFFFFF)},
      {"--boot-size", number(unit.boot_size, 0xFFFFFFFF)},
      {"--erase-block", number(unit.erase_block, 0x10000)},
      {"--write-block", number(unit.write_block, 0x10000)},
      {"--flash-in", text(options.flash_in)},
      {"--flash-out", text(options.flash_out)},
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--once") {
      options.once = true;
    } else if (arg == "--no-checksum") {
      unit.verify_checksum = false;
    } else if (arg == "--pp") {
      unit.an851_write_unit = 2;
    } else if (arg == "--in-bootloader") {
      unit.start_in_bootloader = true;
    } else if (arg == "--answer-run") {
      unit.answer_run_application = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (auto it = with_value.find(arg); it != with_value.end()) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      if (!it->second(args[++i])) {
        error = "bad value for " + arg + ": " + args[i];
        return std::nullopt;
      }
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  if (!have_protocol && !options.help) {
    error = "--protocol is required";
    return std::nullopt;
  }
  return options;
}

}  // namespace orvo::sim
