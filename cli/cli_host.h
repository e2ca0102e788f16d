#pragma once

#include <memory>

#include "app/stop_signal.h"

namespace orvo {

// What orvo-update takes from the system it runs on besides the link
// backends, one source file per system: the interrupt keys (Ctrl-C, and the
// end of the program) that raise the stop request while it lives.
class CliHost {
 public:
  explicit CliHost(StopSignal& stop);
  ~CliHost();
  CliHost(const CliHost&) = delete;
  CliHost& operator=(const CliHost&) = delete;

  // Whether the progress bar can be drawn on stderr.
  static bool StderrIsTerminal();
  // Whether a question can be asked on stdin.
  static bool StdinIsTerminal();
  // Waits until stdin has a line to read (true) or a stop is requested
  // (false), so a question on the terminal yields to Ctrl-C and the time
  // limit like every other wait.
  bool WaitForInput();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace orvo
