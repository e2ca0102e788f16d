/*
 * Gives a test the far end of a serial line: the code under test opens the slave path, while the
 * test, or a thread that plays a unit, reads and writes the master. The unit thread waits for a
 * command and sends its pieces only if the end byte came. Joining that thread is what makes the
 * received command ready to read.
 */
#include "tests/links/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace orvo::test {

PtyPair::PtyPair() {
  int slave = -1;
  char name[256] = {};
  if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  termios tio{};
  tcgetattr(master_, &tio);
  // Raw mode turns off echo and CR/LF translation, so bytes pass unchanged both ways.
  cfmakeraw(&tio);
  tcsetattr(master_, TCSANOW, &tio);
  slave_path_ = name;
  close(slave);  // the code under test opens it by its path
}

PtyPair::~PtyPair() {
  CloseMaster();
}

void PtyPair::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PtyPair::ReadUntil(char end, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return got;
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char byte = 0;
    // One byte at a time, so that whatever follows `end` stays in the terminal for the next call.
    if (read(master_, &byte, 1) != 1) return got;
    got.push_back(byte);
    if (byte == end) return got;
  }
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// The thread starts inside the initializer list, so command_ has to be declared before thread_.
// `pty` is held by reference and must outlive the thread.
PtyUnit::PtyUnit(PtyPair& pty, std::vector<std::string> pieces, std::chrono::milliseconds gap,
                 char end, std::chrono::milliseconds timeout)
    : thread_([this, &pty, pieces = std::move(pieces), gap, end, timeout] {
        command_ = pty.ReadUntil(end, timeout);
        if (command_.empty() || command_.back() != end) return;
        for (const std::string& piece : pieces) {
          pty.Write(piece);
          // The unit is slow: the next piece comes in a later read.
          pty.ReadUntil('\0', gap);
        }
      }) {}

PtyUnit::~PtyUnit() {
  if (thread_.joinable()) thread_.join();
}

std::string PtyUnit::Command() {
  if (thread_.joinable()) thread_.join();
  return command_;
}

}  // namespace orvo::test
