#include "sim/tool/sim_options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "package/path_table.h"

namespace orvo::sim {

const char* const kSimUsage =
    "usage: orvo-sim unit --protocol 1310|851|1094 [options]\n"
    "       orvo-sim ethernet [options]   (see orvo-sim ethernet --help)\n"
    "  Opens a pseudo-terminal, prints its path, and plays a unit behind it.\n"
    "  --baud N            the line's speed until the host sets one on its end (19200);\n"
    "                      the application and an AN1094 bootloader hear 19200 only\n"
    "  --erase-time MS --write-time MS   the bootloader's time per erased and\n"
    "                      written block (2 1); a larger write time answers writes late\n"
    "  --device-id N       processor id (0x0B1; 11 bits, 16 for 1094); --revision N (3)\n"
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
    "  --once              end when the host closes the port\n"
    "  --count N           N units, each on its own terminal; one line per unit,\n"
    "                      PTY=ORVOSIM01:0403:6001 (an ORVO_FTDI_DEVICES entry)\n"
    "  --plug-at T1,T2,... the units appear at these seconds from the start\n"
    "usage: orvo-sim display --model 1|2|3 [options]\n"
    "  A unit whose application, after the reboot command, hands the line to an\n"
    "  SLCD display controller (1 SLCD, 2 SLCD5, 3 SLCD5-PLUS). The unit options\n"
    "  above apply to its application; --flash-in/--flash-out are the display's\n"
    "  external flash. Host bytes reach the controller at the line's pace, and\n"
    "  not at all while it holds XOFF and the host has XON/XOFF on.\n"
    "  --slcd-flash-size N external flash bytes (0x100000)\n"
    "  --sector-size N     erase sector of models 2 and 3 (4096)\n"
    "  --write-rate N      bytes per second the controller writes to flash (1500)\n"
    "  --fault NAME        silent, no-prompt, wrong-checksum, endless-loading\n";

namespace {

bool ParseNumber(const std::string& text, std::uint32_t& value) {
  // Digits from the first character: strtoul would take a sign or blanks
  // and wrap "-1" to the largest value, which fits 32 bits where long has 32.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

}  // namespace

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string& error) {
  SimOptions options;
  if (args.empty() || (args[0] != "unit" && args[0] != "display")) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
      options.help = true;
      return options;
    }
    error = "expected the device kind \"unit\" or \"display\"";
    return std::nullopt;
  }
  if (args[0] == "display") options.kind = SimKind::kDisplay;
  bool have_protocol = false;
  bool have_model = false;
  UnitConfig& unit = options.unit;
  SlcdConfig& display = options.display;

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
         // The unit plays the serial bootloader of the package protocol's path.
         for (const PathRow& path : kPathTable) {
           if (std::to_string(path.protocol) != value) continue;
           switch (path.bootloader) {
             case Bootloader::kAn1310:
               unit.bootloader = UnitBootProtocol::kAn1310;
               return true;
             case Bootloader::kAn851:
               unit.bootloader = UnitBootProtocol::kAn851;
               return true;
             case Bootloader::kAn1094:
               unit.bootloader = UnitBootProtocol::kAn1094;
               return true;
             default:
               return false;
           }
         }
         return false;
       }},
      {"--baud",
       [&](const std::string& value) {
         return ParseNumber(value, options.baud) && options.baud > 0;
       }},
      {"--erase-time",
       [&](const std::string& value) {
         std::uint32_t ms = 0;
         if (!ParseNumber(value, ms) || ms > 60'000) return false;
         unit.erase_time = std::chrono::milliseconds(ms);
         return true;
       }},
      {"--write-time",
       [&](const std::string& value) {
         std::uint32_t ms = 0;
         if (!ParseNumber(value, ms) || ms > 60'000) return false;
         unit.write_time = std::chrono::milliseconds(ms);
         return true;
       }},
      {"--device-id", number(unit.device_id, 0xFFFF)},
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
      {"--model",
       [&](const std::string& value) {
         have_model = true;
         std::uint32_t model = 0;
         if (!ParseNumber(value, model) || model < 1 || model > 3) return false;
         display.model = static_cast<int>(model);
         return true;
       }},
      {"--slcd-flash-size", number(display.flash_size, 0x1000000)},
      {"--sector-size", number(display.sector_size, 0x100000)},
      {"--write-rate",
       [&](const std::string& value) {
         return ParseNumber(value, display.write_rate) && display.write_rate > 0;
       }},
      {"--fault",
       [&](const std::string& value) {
         if (value == "silent") {
           display.silent = true;
         } else if (value == "no-prompt") {
           display.no_prompt = true;
         } else if (value == "wrong-checksum") {
           display.wrong_checksum = true;
         } else if (value == "endless-loading") {
           display.endless_loading = true;
         } else {
           return false;
         }
         return true;
       }},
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
  if (options.kind == SimKind::kUnit && !have_protocol && !options.help) {
    error = "--protocol is required";
    return std::nullopt;
  }
  // The framed bootloaders report an 11-bit PIC18 device id.
  if (unit.bootloader != UnitBootProtocol::kAn1094 && unit.device_id > 0x7FF) {
    error = "--device-id of protocol 1310 or 851 has 11 bits";
    return std::nullopt;
  }
  if (options.kind == SimKind::kDisplay && !have_model && !options.help) {
    error = "--model is required";
    return std::nullopt;
  }
  return options;
}

}  // namespace orvo::sim
