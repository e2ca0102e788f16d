#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "cli/cli_host.h"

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
      int signal = 0;
      sigwait(&signals, &signal);
      if (signal == SIGINT || signal == SIGTERM) stop.RequestStop();
    });
  }
  ~Parts() {
    pthread_kill(signal_thread.native_handle(), SIGTERM);
    signal_thread.join();
  }

  StopSignal& stop;
  sigset_t signals;
  std::thread signal_thread;
};

CliHost::CliHost(StopSignal& stop) : parts_(std::make_unique<Parts>(stop)) {}
CliHost::~CliHost() = default;

bool CliHost::StderrIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

bool CliHost::StdinIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

}  // namespace orvo
