#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "cli/cli_host.h"
#include "links/posix/stop_waker.h"
#include "links/posix/tty_io.h"

namespace orvo {

// Ctrl-C and SIGTERM stop the update cleanly: the blocked step returns, its
// device is closed, and the program ends as "Cancel" would end it.
struct CliHost::Parts {
  explicit Parts(StopSignal& stop_signal) : stop(stop_signal) {
    // A reader of stdout or stderr that goes away (`| head`) must not end
    // the update mid-flash: the write fails, the update and its log go on.
    std::signal(SIGPIPE, SIG_IGN);
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal_thread = std::thread([this] {
      while (!ending.load()) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0 || ending.load()) return;
        if (signal != SIGINT && signal != SIGTERM) continue;
        StopSignal* more = second.load();
        if (stop.StopRequested() && more) more->RequestStop();
        stop.RequestStop();
      }
    });
  }
  ~Parts() {
    ending.store(true);
    pthread_kill(signal_thread.native_handle(), SIGTERM);
    signal_thread.join();
  }

  StopSignal& stop;
  std::atomic<StopSignal*> second{nullptr};
  std::atomic<bool> ending{false};
  sigset_t signals;
  std::thread signal_thread;
};

CliHost::CliHost(StopSignal& stop) : parts_(std::make_unique<Parts>(stop)) {}
CliHost::~CliHost() = default;

void CliHost::set_second_stop(StopSignal* second) {
  parts_->second.store(second);
}

bool CliHost::StderrIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

bool CliHost::StdinIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

bool CliHost::StreamsShareOnePlace() {
  struct stat out {};
  struct stat err {};
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return true;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool CliHost::WriteStream(ConsoleStream stream, std::string_view text) {
  const int fd = stream == ConsoleStream::kOut ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool CliHost::WaitForInput() {
  // The question may stay open as long as the user needs; each poll is
  // bounded and the stop ends the wait at once.
  constexpr auto kPollLimit = std::chrono::minutes(10);
  posix::StopWaker waker(parts_->stop);
  while (true) {
    short revents = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPollLimit;
    switch (posix::WaitFd(STDIN_FILENO, POLLIN, waker, deadline, revents)) {
      case posix::WaitResult::kEvent:
      case posix::WaitResult::kError:  // the read that follows sees the failure
        return true;
      case posix::WaitResult::kStopped:
        return false;
      case posix::WaitResult::kTimeout:
        break;
    }
  }
}

}  // namespace orvo
