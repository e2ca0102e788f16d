#include "cli/run_end.h"

#include "cli/options.h"

namespace orvo {
namespace {

int ExitStatusFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::kSucceeded:
      return kExitSucceeded;
    case Outcome::kRefused:
      return kExitRefused;
    case Outcome::kAborted:
      return kExitAborted;
    case Outcome::kTimedOut:
      return kExitTimedOut;
    case Outcome::kIdle:
    case Outcome::kRunning:
    case Outcome::kFailed:
      return kExitFailed;
  }
  return kExitFailed;
}

}  // namespace

RunEnd EndOfRun(Outcome session, bool finished, StopCause cause, bool port_refused) {
  if (finished && session == Outcome::kSucceeded) return {session, kExitSucceeded, ""};
  // A loop that gave up without a stop request ran out of its own limit.
  if (cause == StopCause::kTimedOut || (!finished && cause == StopCause::kNone)) {
    return {Outcome::kTimedOut, kExitTimedOut, "timed out"};
  }
  if (cause == StopCause::kInterrupted) return {Outcome::kAborted, kExitAborted, "interrupted"};
  if (port_refused) return {session, kExitUsage, "no serial port chosen"};
  return {session, ExitStatusFor(session), ""};
}

}  // namespace orvo
