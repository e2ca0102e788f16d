// Several simulated units: one orvo-sim process per unit, started at its
// plug time, stopped together.
#include "sim/tool/unit_fleet.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace orvo::sim {
namespace {

volatile std::sig_atomic_t g_fleet_stop = 0;

void OnFleetSignal(int) {
  g_fleet_stop = 1;
}

// How long a unit may take to name its terminal, and to end once asked.
constexpr int kStartLimitMs = 30000;
constexpr int kStopLimitMs = 10000;
constexpr int kSliceMs = 100;
constexpr int kMaxCount = 250;

struct UnitProcess {
  pid_t pid = -1;
  int out = -1;  // the unit's stdout
};

// Starts one unit; its stdout comes back through a pipe.
bool StartUnit(const std::string& self, const std::vector<std::string>& args, UnitProcess& unit) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(self.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // The unit takes the signals itself, as a single orvo-sim does.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  unit.pid = pid;
  unit.out = pipe_fds[0];
  return true;
}

// The unit's first line (its terminal), read within the start limit.
std::string FirstLine(int fd) {
  std::string line;
  for (int waited = 0; waited < kStartLimitMs && !g_fleet_stop;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kSliceMs);
    if (ready == 0) {
      waited += kSliceMs;
      continue;
    }
    if (ready < 0) continue;  // a signal; the loop looks at the stop
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

void StopUnits(std::vector<UnitProcess>& units) {
  for (const auto& unit : units) kill(unit.pid, SIGINT);
  for (auto& unit : units) {
    int status = 0;
    int waited = 0;
    while (waitpid(unit.pid, &status, WNOHANG) == 0) {
      if (waited >= kStopLimitMs) {
        kill(unit.pid, SIGKILL);
        waitpid(unit.pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
      waited += kSliceMs;
    }
    close(unit.out);
  }
  units.clear();
}

}  // namespace

std::optional<FleetOptions> ParseFleetOptions(const std::vector<std::string>& args,
                                              std::string& error) {
  FleetOptions options;
  bool fleet = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--count" && args[i] != "--plug-at") {
      options.unit_args.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) {
      error = args[i] + " needs a value";
      return std::nullopt;
    }
    fleet = true;
    const std::string& value = args[++i];
    char* end = nullptr;
    if (args[i - 1] == "--count") {
      const long count = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || count < 1 || count > kMaxCount) {
        error = "--count needs a number of units from 1 to 250, not '" + value + "'";
        return std::nullopt;
      }
      options.count = static_cast<int>(count);
      continue;
    }
    std::size_t at = 0;
    while (at <= value.size()) {
      const std::size_t comma = std::min(value.find(',', at), value.size());
      const std::string item = value.substr(at, comma - at);
      const double seconds = std::strtod(item.c_str(), &end);
      if (item.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e6 ||
          (!options.plug_at.empty() && seconds < options.plug_at.back())) {
        error = "--plug-at needs times in seconds, rising, not '" + value + "'";
        return std::nullopt;
      }
      options.plug_at.push_back(seconds);
      at = comma + 1;
    }
  }
  if (!fleet) return std::nullopt;
  if (options.plug_at.size() > static_cast<std::size_t>(options.count)) {
    error = "--plug-at names more times than --count units";
    return std::nullopt;
  }
  return options;
}

std::string FleetSerial(int index, int count) {
  const int width = count >= 100 ? 3 : 2;
  char text[32];
  std::snprintf(text, sizeof text, "ORVOSIM%0*d", width, index + 1);
  return text;
}

std::vector<std::string> FleetUnitArgs(const FleetOptions& options, int index) {
  std::vector<std::string> args = options.unit_args;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--flash-out") args[i + 1] += "-" + std::to_string(index + 1);
  }
  return args;
}

int RunFleet(const std::string& self, const FleetOptions& options) {
  struct sigaction action {};
  action.sa_handler = OnFleetSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const auto start = std::chrono::steady_clock::now();
  std::vector<UnitProcess> units;
  int status = 0;
  for (int i = 0; i < options.count && !g_fleet_stop; ++i) {
    if (!options.plug_at.empty()) {
      const double at = options.plug_at[std::min<std::size_t>(i, options.plug_at.size() - 1)];
      const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(at));
      // In slices, so that a stop request is seen promptly.
      while (!g_fleet_stop && std::chrono::steady_clock::now() < due) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            due - std::chrono::steady_clock::now(), std::chrono::milliseconds(kSliceMs)));
      }
      if (g_fleet_stop) break;
    }
    UnitProcess unit;
    if (!StartUnit(self, FleetUnitArgs(options, i), unit)) {
      std::cerr << "orvo-sim: cannot start unit " << i + 1 << "\n";
      status = 1;
      break;
    }
    units.push_back(unit);
    const std::string tty = FirstLine(unit.out);
    if (tty.empty()) {
      std::cerr << "orvo-sim: unit " << i + 1 << " named no terminal\n";
      status = 1;
      break;
    }
    std::cout << tty << "=" << FleetSerial(i, options.count) << ":0403:6001" << std::endl;
  }
  while (status == 0 && !g_fleet_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs * 2));
  }
  StopUnits(units);
  return status;
}

}  // namespace orvo::sim
