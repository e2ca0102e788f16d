#pragma once

#include <string_view>

namespace orvo {

// How the session ended, set by the path's own end, never read from the log.
// A run that reaches its time limit ends as kTimedOut, set by the program
// that gave the limit.
enum class Outcome { kIdle, kRunning, kSucceeded, kFailed, kAborted, kRefused, kTimedOut };

inline constexpr Outcome kAllOutcomes[] = {
    Outcome::kIdle,    Outcome::kRunning, Outcome::kSucceeded, Outcome::kFailed,
    Outcome::kAborted, Outcome::kRefused, Outcome::kTimedOut};

constexpr std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kIdle:
      return "idle";
    case Outcome::kRunning:
      return "running";
    case Outcome::kSucceeded:
      return "succeeded";
    case Outcome::kFailed:
      return "failed";
    case Outcome::kAborted:
      return "aborted";
    case Outcome::kRefused:
      return "refused";
    case Outcome::kTimedOut:
      return "timedout";
  }
  return "unknown";
}

constexpr bool IsFinal(Outcome outcome) {
  return outcome != Outcome::kIdle && outcome != Outcome::kRunning;
}

}  // namespace orvo
