// orvo-sim: a simulated unit behind a real pseudo-terminal, in real time.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/tool/ethernet_host.h"
#include "sim/tool/ethernet_options.h"
#include "sim/tool/paced_output.h"
#include "sim/tool/pty_port.h"
#include "sim/tool/sim_options.h"
#include "sim/units/unit_model.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

// Longest single wait, so that a stop request is seen promptly.
constexpr int kMaxWaitMs = 200;
// Pause while no host has the port open.
constexpr int kIdleWaitMs = 100;

orvo::Duration Now(std::chrono::steady_clock::time_point epoch) {
  return std::chrono::steady_clock::now() - epoch;
}

bool WriteFlash(const std::string& path, const orvo::sim::UnitModel& unit) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto bytes = unit.flash().bytes();
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool LoadFlash(const std::string& path, orvo::sim::UnitModel& unit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  unit.flash().Load(0, bytes);
  return true;
}

void InstallSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: poll returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvo::sim;
  std::string error;
  if (argc > 1 && std::string(argv[1]) == "ethernet") {
    const auto ethernet =
        ParseEthernetSimOptions(std::vector<std::string>(argv + 2, argv + argc), error);
    if (!ethernet) {
      std::cerr << "orvo-sim: " << error << "\n" << kEthernetSimUsage;
      return 2;
    }
    if (ethernet->help) {
      std::cout << kEthernetSimUsage;
      return 0;
    }
    return RunEthernetSim(*ethernet);
  }
  const auto options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "orvo-sim: " << error << "\n" << kSimUsage;
    return 2;
  }
  if (options->help) {
    std::cout << kSimUsage;
    return 0;
  }
  UnitModel unit(options->unit);
  unit.SetBaud(options->baud);
  if (!options->flash_in.empty() && !LoadFlash(options->flash_in, unit)) {
    std::cerr << "orvo-sim: cannot read " << options->flash_in << "\n";
    return 1;
  }
  PtyPort port;
  if (!port.Open(error)) {
    std::cerr << "orvo-sim: " << error << "\n";
    return 1;
  }
  InstallSignals();
  std::cout << port.slave_path() << std::endl;

  const auto epoch = std::chrono::steady_clock::now();
  PacedOutput output(options->baud);
  bool host_seen = false;
  bool line_full = false;
  int restarts = 0;
  std::vector<std::uint8_t> buffer(4096);
  while (!g_stop) {
    // Send what the line's pace allows by now.
    for (;;) {
      const auto ready = output.Ready(Now(epoch));
      if (ready.empty()) break;
      const long written = port.Write(ready);
      line_full = written == 0;
      if (written <= 0) break;
      output.Consumed(static_cast<std::size_t>(written), Now(epoch));
    }
    int timeout = kMaxWaitMs;
    if (!output.empty() && !line_full) {
      const auto until = output.NextWriteTime() - Now(epoch);
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until).count();
      timeout = static_cast<int>(std::clamp<long long>(ms, 0, kMaxWaitMs));
    }
    switch (port.WaitFor(timeout, line_full)) {
      case PtyPort::Wait::kReadable: {
        const long n = port.Read(buffer);
        if (n > 0) {
          host_seen = true;
          std::vector<Emission> out;
          const orvo::Duration arrived = Now(epoch);
          unit.Receive(std::span(buffer).first(static_cast<std::size_t>(n)), arrived, out);
          output.Add(arrived, std::move(out));
          if (unit.restarts() != restarts) {
            restarts = unit.restarts();
            if (!options->flash_out.empty()) WriteFlash(options->flash_out, unit);
          }
        } else if (n < 0 && host_seen) {
          host_seen = false;
          if (options->once) g_stop = 1;
        }
        break;
      }
      case PtyPort::Wait::kHostAbsent:
        if (host_seen) {
          host_seen = false;
          if (options->once) g_stop = 1;
        }
        // Nobody has the port open: nap instead of spinning on the hang-up.
        port.Nap(kIdleWaitMs);
        break;
      case PtyPort::Wait::kError:
        std::cerr << "orvo-sim: the pseudo-terminal failed\n";
        g_stop = 1;
        break;
      case PtyPort::Wait::kWritable:
        line_full = false;
        break;
      case PtyPort::Wait::kTimeout:
      case PtyPort::Wait::kInterrupted:
        break;
    }
  }
  if (!options->flash_out.empty() && !WriteFlash(options->flash_out, unit)) {
    std::cerr << "orvo-sim: cannot write " << options->flash_out << "\n";
    return 1;
  }
  return 0;
}
