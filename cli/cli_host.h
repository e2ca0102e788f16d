#pragma once

#include <memory>
#include <string_view>

#include "base/stop_signal.h"
#include "cli/console_output.h"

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
  // Whether stdout and stderr end in the same file or terminal, where the
  // order of their texts shows (true when it cannot be told).
  static bool StreamsShareOnePlace();
  // Writes all of `text` to stdout or stderr, unbuffered, as the console
  // shows it; false when a write fails. Blocks while the reader does not
  // read: only the console writer's own thread calls it.
  static bool WriteStream(ConsoleStream stream, std::string_view text);
  // Waits until stdin has a line to read (true) or a stop is requested
  // (false), so a question on the terminal yields to Ctrl-C and the time
  // limit like every other wait.
  bool WaitForInput();
  // Ctrl-C after the first raises `second` (null: nothing more happens), so
  // that a run that lets its updates finish after the first can still be
  // aborted.
  void set_second_stop(StopSignal* second);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace orvo
