#include "cli/run_end.h"

#include <gtest/gtest.h>

#include "cli/options.h"

namespace orvo {
namespace {

TEST(EndOfRunTest, AStopOutweighsTheFailureItCaused) {
  struct Case {
    const char* name;
    Outcome session;
    bool finished;
    StopCause cause;
    bool port_refused;
    Outcome outcome;
    int status;
    const char* detail;
  };
  const Case cases[] = {
      {"succeeded", Outcome::kSucceeded, true, StopCause::kNone, false, Outcome::kSucceeded,
       kExitSucceeded, ""},
      // The limit passed just after the last step: the success stands.
      {"succeeded as the limit passed", Outcome::kSucceeded, true, StopCause::kTimedOut, false,
       Outcome::kSucceeded, kExitSucceeded, ""},
      {"failed", Outcome::kFailed, true, StopCause::kNone, false, Outcome::kFailed, kExitFailed,
       ""},
      {"refused", Outcome::kRefused, true, StopCause::kNone, false, Outcome::kRefused, kExitRefused,
       ""},
      // A wait cut short by the limit fails its step; the run timed out.
      {"failed by the time limit", Outcome::kFailed, true, StopCause::kTimedOut, false,
       Outcome::kTimedOut, kExitTimedOut, "timed out"},
      {"running at the time limit", Outcome::kRunning, false, StopCause::kTimedOut, false,
       Outcome::kTimedOut, kExitTimedOut, "timed out"},
      {"loop limit without a stop", Outcome::kRunning, false, StopCause::kNone, false,
       Outcome::kTimedOut, kExitTimedOut, "timed out"},
      {"interrupted", Outcome::kRunning, false, StopCause::kInterrupted, false, Outcome::kAborted,
       kExitAborted, "interrupted"},
      {"failed by an interrupt", Outcome::kFailed, true, StopCause::kInterrupted, false,
       Outcome::kAborted, kExitAborted, "interrupted"},
      {"no port chosen", Outcome::kAborted, true, StopCause::kNone, true, Outcome::kAborted,
       kExitUsage, "no serial port chosen"},
      {"no port chosen, then timed out", Outcome::kRunning, false, StopCause::kTimedOut, true,
       Outcome::kTimedOut, kExitTimedOut, "timed out"},
  };
  for (const Case& c : cases) {
    const RunEnd end = EndOfRun(c.session, c.finished, c.cause, c.port_refused);
    EXPECT_EQ(end.outcome, c.outcome) << c.name;
    EXPECT_EQ(end.status, c.status) << c.name;
    EXPECT_EQ(end.detail, c.detail) << c.name;
  }
}

}  // namespace
}  // namespace orvo
