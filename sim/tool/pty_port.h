#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orvo::sim {

// The master side of a pseudo-terminal whose slave a host opens as its port.
class PtyPort {
 public:
  enum class Wait { kReadable, kWritable, kTimeout, kHostAbsent, kInterrupted, kError };

  PtyPort() = default;
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Opens the pair and puts the slave in raw mode; false with `error` set.
  bool Open(std::string& error);
  const std::string& slave_path() const { return slave_path_; }

  // Waits at most `timeout_ms` for host bytes (and for room to write when
  // `want_write`). kHostAbsent: no process has the slave open.
  Wait WaitFor(int timeout_ms, bool want_write);
  // The host has XON/XOFF output control on (IXON on the slave).
  bool HostXonXoff() const;
  // The line speed the host set on the slave; 0 when unknown.
  std::uint32_t HostBaud() const;
  // Pauses `ms` (cut short by a signal).
  void Nap(int ms);
  // Non-blocking; bytes read, 0 when none, -1 when the host is gone.
  long Read(std::span<std::uint8_t> buffer);
  // Non-blocking; bytes written, 0 when the line is full, -1 on failure.
  long Write(std::span<const std::uint8_t> bytes);

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace orvo::sim
