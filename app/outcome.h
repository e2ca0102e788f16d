#pragma once

#include <string_view>

namespace orvo {

// How the session ended, set by the path's own end, never read from the log.
enum class Outcome { kIdle, kRunning, kSucceeded, kFailed, kAborted, kRefused };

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
  }
  return "unknown";
}

constexpr bool IsFinal(Outcome outcome) {
  return outcome != Outcome::kIdle && outcome != Outcome::kRunning;
}

}  // namespace orvo
