#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvo::test {

// A pseudo-terminal pair. The test plays the unit on the master side; the
// code under test opens the slave side by its path.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  void Write(std::string_view bytes);
  // Reads until `end` has been read (it is included) or `timeout` passes.
  std::string ReadUntil(char end, std::chrono::milliseconds timeout);
  // The unit goes away: the slave side sees a hang-up.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slave_path_;
};

// A unit on a thread: reads one command up to `end`, then sends `pieces`,
// each `gap` after the one before. The thread ends after the reply or after
// `timeout` without a command.
class PtyUnit {
 public:
  PtyUnit(PtyPair& pty, std::vector<std::string> pieces,
          std::chrono::milliseconds gap = std::chrono::milliseconds(80), char end = '\r',
          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  ~PtyUnit();
  PtyUnit(const PtyUnit&) = delete;
  PtyUnit& operator=(const PtyUnit&) = delete;
  // The command as received; call after the exchange.
  std::string Command();

 private:
  std::string command_;
  std::thread thread_;
};

}  // namespace orvo::test
