// Measures the CPU time the real link backends use while a unit stays
// silent: converter status waits and COM port reads with long budgets, on a
// pseudo-terminal, for a given number of seconds each.
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/clock.h"
#include "base/stop_signal.h"
#include "links/posix/converter_list.h"
#include "links/posix/posix_serial.h"
#include "links/posix/tty_d2xx.h"
#include "links/serial_port.h"

namespace {

using Seconds = std::chrono::duration<double>;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Wait>
void Measure(const char* name, double seconds, Wait wait) {
  const double cpu_start = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  int waits = 0;
  while (Seconds(std::chrono::steady_clock::now() - start).count() < seconds) {
    wait();
    ++waits;
  }
  const double wall = Seconds(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu_start;
  std::printf("%-34s %3d waits  wall %6.2f s  cpu %7.4f s  = %5.2f%% of a core\n", name, waits,
              wall, cpu, 100.0 * cpu / wall);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  int master = -1, slave = -1;
  std::array<char, 256> name{};
  if (openpty(&master, &slave, name.data(), nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  close(slave);
  std::string named = std::string(name.data()) + "=SILENT:0403:6001";
  setenv(orvo::posix::kConverterListVariable, named.c_str(), 1);

  orvo::StopSignal stop;
  orvo::RealClock clock(stop);
  {
    orvo::posix::TtyD2xxDriver d2xx(stop);
    orvo::FT_HANDLE handle = 0;
    if (d2xx.FT_OpenEx("SILENT", handle) != orvo::kFtOk) {
      std::fprintf(stderr, "cannot open %s\n", name.data());
      return 1;
    }
    Measure("converter WaitForReceive (29,999)", seconds, [&] {
      std::uint32_t waiting = 0;
      d2xx.WaitForReceive(handle, 29'999, waiting);
    });
  }
  {
    orvo::posix::PosixSerialBackend backend(stop);
    orvo::CSerialPort port;
    port.Attach(&backend, &clock, nullptr);
    if (!port.OpenPort(name.data()) || !port.ConfigurePort() || !port.SetPortTimeouts()) {
      std::fprintf(stderr, "cannot set up %s\n", name.data());
      return 1;
    }
    Measure("COM port ReadPort (1000 ms)", seconds, [&] {
      std::array<std::uint8_t, 255> buffer{};
      std::size_t count = 0;
      port.ReadPort(buffer, 1000, count);
    });
  }
  close(master);
  return 0;
}
