#pragma once

#include <string>

#include "base/outcome.h"

namespace orvo {

// What stopped a run from outside its session, if anything.
enum class StopCause { kNone, kInterrupted, kTimedOut };

// How orvo-update ends: the outcome it reports and logs, its exit status and
// the note that says why.
struct RunEnd {
  Outcome outcome = Outcome::kIdle;
  int status = 0;
  std::string detail;
};

// The end of a run from the session's outcome, whether the session reached
// its own end (`finished`), what stopped it and whether the serial port
// question went unanswered. A stop outweighs the failure it caused: a step
// that fails because the time limit cut its wait short still ends the run
// as timed out. Only a run that succeeded keeps its success.
RunEnd EndOfRun(Outcome session, bool finished, StopCause cause, bool port_refused);

}  // namespace orvo
