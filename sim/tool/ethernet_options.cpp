#include "sim/tool/ethernet_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace orvo::sim {

const char* const kEthernetSimUsage =
    "usage: orvo-sim ethernet [options]\n"
    "  Plays an Ethernet unit on this host's sockets: discovery on UDP 30303,\n"
    "  the application on TCP 9761, the bootloader on 230.10.10.11:16388.\n"
    "  --ip A.B.C.D          the unit's address shown in its replies (10.77.0.2)\n"
    "  --group-interface A   local address that joins the group (any)\n"
    "  --name NAME           four-character name (K450); --unit-id N (0x2A17)\n"
    "  --enable LINE         the enable command line (PWD=1234)\n"
    "  --reboot LINE         the bootloader-start command line (BOOT)\n"
    "  --in-bootloader       start in bootloader mode\n"
    "  --no-discovery        do not answer the discovery request\n"
    "  --reject-passwords N  answer the first N enable lines pw=0\n"
    "  --second-unit         a second unit answers the scans too\n"
    "  --data-error N        data message N reports status --error-status (0x0840)\n"
    "  --silent-data N       data message N gets no reply\n"
    "  --silent-erase        the erase gets no reply\n"
    "  --silent-reset        the reset gets no reply\n"
    "  --erase-ms N          time the erase takes (800)\n"
    "  --write-ms N          time each data message's write takes before its reply (1)\n"
    "  --reply-ms N          time from a request (or the end of its work) to the reply (2)\n"
    "  --memory-out FILE     write the bootloader's memory after the reset and at exit\n"
    "  --once                end after the reset\n"
    "  --lossy PERCENT       a bad network on the unit's side: each datagram it sends\n"
    "                        is dropped, duplicated, delayed or reordered with this\n"
    "                        chance (one of the four at random), and each it receives\n"
    "                        is lost with a quarter of it\n"
    "  --lossy-seed N        seed of those draws (1); the same seed replays the faults\n"
    "  --lossy-faults LIST   the faults to draw from, comma-separated, of drop,\n"
    "                        duplicate, late, reorder (all four); without drop nothing\n"
    "                        received is lost either\n"
    "  --lossy-max-ms N      longest delay of a late, reordered or copied datagram (300)\n";

namespace {

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value) {
  // Digits from the first character: strtoul would take a sign or blanks
  // and wrap "-1" to the largest value, which fits `max` where long has 32 bits.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  value = static_cast<unsigned long>(parsed);
  return true;
}

bool ParseIp(const std::string& text, std::array<std::uint8_t, 4>& ip) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  ip = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
        static_cast<std::uint8_t>(d)};
  return true;
}

// "drop,duplicate,late,reorder" or a part of it, each kind once.
bool ParseFaultKinds(const std::string& text, std::vector<DatagramFaultKind>& kinds) {
  static const std::map<std::string, DatagramFaultKind> kNames = {
      {"drop", DatagramFaultKind::kDrop},
      {"duplicate", DatagramFaultKind::kDuplicate},
      {"late", DatagramFaultKind::kLate},
      {"reorder", DatagramFaultKind::kReorder}};
  kinds.clear();
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const auto found = kNames.find(text.substr(from, comma - from));
    if (found == kNames.end() ||
        std::find(kinds.begin(), kinds.end(), found->second) != kinds.end()) {
      return false;
    }
    kinds.push_back(found->second);
    from = comma + 1;
  }
  return true;
}

}  // namespace

std::optional<EthernetSimOptions> ParseEthernetSimOptions(const std::vector<std::string>& args,
                                                          std::string& error) {
  EthernetSimOptions options;
  EthernetUnitConfig& unit = options.unit;
  auto count = [](int& field) {
    return [&field](const std::string& text) {
      unsigned long value = 0;
      if (!ParseNumber(text, 1000000, value)) return false;
      field = static_cast<int>(value);
      return true;
    };
  };
  auto milliseconds = [](Duration& field) {
    return [&field](const std::string& text) {
      unsigned long value = 0;
      if (!ParseNumber(text, 600000, value)) return false;
      field = std::chrono::milliseconds(value);
      return true;
    };
  };
  const std::map<std::string, std::function<bool(const std::string&)>> with_value = {
      {"--ip", [&](const std::string& v) { return ParseIp(v, unit.ip); }},
      {"--group-interface",
       [&](const std::string& v) {
         std::array<std::uint8_t, 4> ignored{};
         options.group_interface = v;
         return ParseIp(v, ignored);
       }},
      {"--name",
       [&](const std::string& v) {
         unit.name = v;
         return v.size() == 4;
       }},
      {"--unit-id",
       [&](const std::string& v) {
         unsigned long value = 0;
         if (!ParseNumber(v, 0xFFFF, value) || value == 0) return false;
         unit.unit_id = static_cast<std::uint16_t>(value);
         return true;
       }},
      {"--enable",
       [&](const std::string& v) {
         unit.enable_command = v;
         return !v.empty();
       }},
      {"--reboot",
       [&](const std::string& v) {
         unit.reboot_command = v;
         return !v.empty();
       }},
      {"--reject-passwords", count(unit.rejected_passwords)},
      {"--data-error", count(unit.error_data_message)},
      {"--silent-data", count(unit.silent_data_message)},
      {"--error-status",
       [&](const std::string& v) {
         unsigned long value = 0;
         if (!ParseNumber(v, 0xFFFF, value)) return false;
         unit.error_status = static_cast<std::uint16_t>(value);
         return true;
       }},
      {"--erase-ms",
       [&](const std::string& v) {
         unsigned long value = 0;
         if (!ParseNumber(v, 600000, value)) return false;
         unit.erase_time = std::chrono::milliseconds(value);
         return true;
       }},
      {"--write-ms", milliseconds(unit.write_time)},
      {"--reply-ms", milliseconds(unit.reply_delay)},
      {"--lossy",
       [&](const std::string& v) {
         unsigned long value = 0;
         if (!ParseNumber(v, 100, value)) return false;
         options.network.percent = static_cast<int>(value);
         return true;
       }},
      {"--lossy-seed",
       [&](const std::string& v) {
         unsigned long value = 0;
         if (!ParseNumber(v, 0xFFFFFFFF, value)) return false;
         options.network.seed = static_cast<std::uint32_t>(value);
         return true;
       }},
      {"--lossy-faults",
       [&](const std::string& v) { return ParseFaultKinds(v, options.network.kinds); }},
      {"--lossy-max-ms",
       [&](const std::string& v) {
         unsigned long value = 0;
         if (!ParseNumber(v, 60000, value) || value < 5) return false;
         options.network.max_delay = std::chrono::milliseconds(value);
         return true;
       }},
      {"--memory-out",
       [&](const std::string& v) {
         options.memory_out = v;
         return !v.empty();
       }},
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--in-bootloader") {
      unit.in_bootloader = true;
    } else if (arg == "--no-discovery") {
      unit.answers_discovery = false;
    } else if (arg == "--second-unit") {
      unit.second_unit = true;
    } else if (arg == "--silent-erase") {
      unit.silent_erase = true;
    } else if (arg == "--silent-reset") {
      unit.silent_reset = true;
    } else if (arg == "--once") {
      options.once = true;
    } else if (auto it = with_value.find(arg); it != with_value.end()) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      if (!it->second(args[++i])) {
        error = "bad value for " + arg + ": '" + args[i] + "'";
        return std::nullopt;
      }
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace orvo::sim
