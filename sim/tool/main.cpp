// orvo-sim: a simulated unit behind a real pseudo-terminal, in real time.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/display/display_unit.h"
#include "sim/tool/ethernet_host.h"
#include "sim/tool/ethernet_options.h"
#include "sim/tool/input_wire.h"
#include "sim/tool/paced_output.h"
#include "sim/tool/pty_port.h"
#include "sim/tool/sim_options.h"
#include "sim/tool/unit_fleet.h"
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

bool WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The device behind the port, and its memory as --flash-in/--flash-out see it.
struct Device {
  std::unique_ptr<orvo::sim::UnitModel> unit;
  std::unique_ptr<orvo::sim::DisplayUnitModel> display;

  orvo::sim::DeviceModel& model() {
    if (display) return *display;
    return *unit;
  }
  void Load(std::span<const std::uint8_t> bytes) {
    if (display) {
      display->display().LoadFlash(0, bytes);
    } else {
      unit->flash().Load(0, bytes);
    }
  }
  std::span<const std::uint8_t> Flash() const {
    return display ? display->display().flash() : unit->flash().bytes();
  }
  int Restarts() const { return unit ? unit->restarts() : 0; }
};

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
  // --count: several units, each an orvo-sim of its own.
  const auto fleet = ParseFleetOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (fleet) return RunFleet("/proc/self/exe", *fleet);
  if (!error.empty()) {
    std::cerr << "orvo-sim: " << error << "\n" << kSimUsage;
    return 2;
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
  const bool display_kind = options->kind == SimKind::kDisplay;
  Device device;
  if (display_kind) {
    device.display = std::make_unique<DisplayUnitModel>(options->unit, options->display);
  } else {
    device.unit = std::make_unique<UnitModel>(options->unit);
  }
  device.model().SetBaud(options->baud);
  if (!options->flash_in.empty()) {
    std::vector<std::uint8_t> bytes;
    if (!ReadBytes(options->flash_in, bytes)) {
      std::cerr << "orvo-sim: cannot read " << options->flash_in << "\n";
      return 1;
    }
    device.Load(bytes);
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
  // The device hears the host at the line's pace, as through a converter;
  // the display controller holds it back while it sends XOFF.
  InputWire wire(options->baud, true);
  // The line follows the speed the host sets on its end of the terminal;
  // --baud holds until the host sets another.
  std::uint32_t line_baud = options->baud;
  std::uint32_t host_baud_seen = port.HostBaud();
  // What crossed the line, for the report: bytes each way and their time on
  // the wire at the rates they crossed at.
  std::uint64_t heard_bytes = 0;
  std::uint64_t sent_bytes = 0;
  orvo::Duration line_time{0};
  bool host_seen = false;
  bool line_full = false;
  int restarts = 0;
  std::optional<std::uint8_t> host_flow;  // the converter's XON/XOFF, not yet written
  std::vector<std::uint8_t> buffer(4096);
  auto feed = [&](const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    heard_bytes += bytes.size();
    line_time += ByteTime(line_baud) * static_cast<std::int64_t>(bytes.size());
    std::vector<Emission> out;
    const orvo::Duration arrived = Now(epoch);
    device.model().Receive(bytes, arrived, out);
    output.Add(arrived, std::move(out));
    if (device.Restarts() != restarts) {
      restarts = device.Restarts();
      if (!options->flash_out.empty()) WriteBytes(options->flash_out, device.Flash());
    }
  };
  while (!g_stop) {
    if (const std::uint32_t host_baud = port.HostBaud();
        host_baud != 0 && host_baud != host_baud_seen) {
      host_baud_seen = host_baud;
      line_baud = host_baud;
      wire.SetBaud(line_baud);
      output.SetBaud(line_baud);
      device.model().SetBaud(line_baud);
    }
    const bool host_xon_xoff = display_kind && port.HostXonXoff();
    // Send what the line's pace allows by now. With the host on XON/XOFF the
    // device's flow characters hold the converter instead of reaching it.
    for (;;) {
      auto ready = output.Ready(Now(epoch));
      if (ready.empty()) break;
      if (host_xon_xoff) {
        std::size_t flow = 0;
        while (flow < ready.size() && InputWire::IsFlow(ready[flow])) {
          wire.DeviceFlow(ready[flow++], Now(epoch));
        }
        if (flow > 0) {
          output.Consumed(flow, Now(epoch));
          continue;
        }
        std::size_t plain = 0;
        while (plain < ready.size() && !InputWire::IsFlow(ready[plain])) ++plain;
        ready = ready.first(plain);
      }
      const long written = port.Write(ready);
      line_full = written == 0;
      if (written <= 0) break;
      sent_bytes += static_cast<std::uint64_t>(written);
      line_time += ByteTime(line_baud) * written;
      output.Consumed(static_cast<std::size_t>(written), Now(epoch));
    }
    feed(wire.Deliver(Now(epoch)));
    if (auto flow = wire.HostFlow(host_xon_xoff, Now(epoch))) host_flow = flow;
    if (host_flow && port.Write(std::span(&*host_flow, 1)) == 1) host_flow.reset();

    int timeout = kMaxWaitMs;
    if (!output.empty() && !line_full) {
      const auto until = output.NextWriteTime() - Now(epoch);
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until).count();
      timeout = static_cast<int>(std::clamp<long long>(ms, 0, kMaxWaitMs));
    }
    if (auto ms = wire.MsUntilNextByte(Now(epoch))) timeout = std::min(timeout, *ms);
    switch (port.WaitFor(timeout, line_full || host_flow.has_value())) {
      case PtyPort::Wait::kReadable: {
        const long n = port.Read(buffer);
        if (n > 0) {
          host_seen = true;
          wire.Push(std::span(buffer).first(static_cast<std::size_t>(n)), Now(epoch));
          feed(wire.Deliver(Now(epoch)));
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
  if (display_kind) {
    const SlcdController& slcd = device.display->display();
    std::cerr << "orvo-sim: display: controller XOFF " << slcd.xoff_count() << " times, held "
              << wire.device_held_ms() << " ms in all; most bytes waiting in the controller "
              << slcd.max_buffered() << " of " << slcd.config().buffer_size << "; overflows "
              << slcd.overflows() << "; host stopped " << wire.host_stops() << " times, "
              << wire.host_stopped_ms() << " ms in all; most host bytes after a stop "
              << wire.max_added_while_stopped() << "; most bytes in the converter "
              << wire.max_fifo() << "; downloads " << slcd.downloads() << "; loads "
              << slcd.loads_done() << "\n";
  }
  // The least time the session needed: its bytes on the line plus the
  // unit's own modelled work (replies, erases, writes, reboots).
  const orvo::Duration work = device.unit ? device.unit->work() : orvo::Duration{0};
  std::fprintf(
      stderr,
      "orvo-sim: wire: heard %llu bytes, sent %llu bytes, line %.3f s, unit work %.3f s, "
      "wire %.3f s\n",
      static_cast<unsigned long long>(heard_bytes), static_cast<unsigned long long>(sent_bytes),
      std::chrono::duration<double>(line_time).count(), std::chrono::duration<double>(work).count(),
      std::chrono::duration<double>(line_time + work).count());
  if (!options->flash_out.empty() && !WriteBytes(options->flash_out, device.Flash())) {
    std::cerr << "orvo-sim: cannot write " << options->flash_out << "\n";
    return 1;
  }
  return 0;
}
