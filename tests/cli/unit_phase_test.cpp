// The phase a unit's row shows, taken from its session's log lines and
// outcome as the unit's view receives them.
#include "cli/unit_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/unit_view.h"
#include "tests/cli/recording_console.h"

namespace orvo::test {
namespace {

struct LineCase {
  const char* line;
  const char* phase;  // null: the line begins no phase
};

// Marks of the serial, COM-port, display, HID and Ethernet paths, and lines
// that look alike but mark no step: errors, and texts with other spaces.
const LineCase kLines[] = {
    {"Read Data File Header!", "connecting"},
    {"connected with unit app.", "connecting"},
    {"Connecting to System!", "enabling"},
    {"Enablement!", "rebooting"},
    {"Rebooting System!", "identifying"},
    {"Reading Target Device ID...", "identifying"},
    {"Detecting bootloader......", "identifying"},
    {"Erasing, Please Wait...", "erasing"},
    {"Erasing device......", "erasing"},
    {"Erasing...... ", "erasing"},
    {"Programming, Please Wait...", "programming"},
    {"Programming......", "programming"},
    {"Updating NVM, Please Wait...", "programming"},
    {"Verifying, Please Wait...", "verifying"},
    {"Validating......", "verifying"},
    {"Programming Code Complete!", "verifying"},
    {"Verification Complete!", "restarting"},
    {"Verify Complete!", "restarting"},
    {"Erasing Error!", nullptr},
    {"Programming Error!", nullptr},
    {"Error Returned, Cannot enable!", nullptr},
    {"Update Complete!", nullptr},
    {"Erasing......", nullptr},
    {"Erasing, Please Wait...\r", nullptr},
    {"", nullptr},
};

TEST(UnitPhaseTest, EachMarkBeginsItsPhaseAndNoOtherLineDoes) {
  for (const LineCase& c : kLines) {
    const auto phase = PhaseAfterLogLine(c.line);
    if (c.phase) {
      EXPECT_EQ(phase.value_or("(none)"), c.phase) << '"' << c.line << '"';
    } else {
      EXPECT_FALSE(phase.has_value()) << '"' << c.line << "\" gave " << *phase;
    }
  }
}

// The phase lines a plain summary printed for its one unit.
std::vector<std::string> PhaseLines(const std::string& out) {
  const std::string prefix = "converter UNIT0001: ";
  const std::vector<std::string> phases = {"starting",    "connecting", "enabling",    "rebooting",
                                           "identifying", "erasing",    "programming", "verifying",
                                           "restarting",  "succeeded",  "failed"};
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(prefix)) continue;
    const std::string text = line.substr(prefix.size());
    if (std::find(phases.begin(), phases.end(), text) != phases.end()) found.push_back(text);
  }
  return found;
}

// The view splits the log as the session grows it, line ends split across
// calls included; the outcome ends the phases, and a line after it (a
// device leaving the bus) changes nothing.
TEST(UnitPhaseTest, TheViewFollowsTheLogAndStopsAtTheOutcome) {
  RecordingConsole console;
  LiveSummary summary(console, SummaryStyle::kPlain);
  const int row = summary.Add({Link::kConverter, "UNIT0001"});
  UnitView view(summary, row, false, "orvo-update");
  view.ShowOutcome(Outcome::kRunning);
  std::string log;
  const auto grow = [&](std::string_view text) {
    log += text;
    view.ShowLog(log);
  };
  grow("Read Data File Header!\r\nConnecting to Sys");
  grow("tem!\r");
  grow("\nEnablement!\r\nErasing, Please Wait...\r\nErasing Error!\r\n");
  grow("Programming, Please Wait...\r\n");
  EXPECT_EQ(PhaseLines(console.out),
            (std::vector<std::string>{"starting", "connecting", "enabling", "rebooting", "erasing",
                                      "programming"}));
  view.ShowOutcome(Outcome::kFailed);
  grow("Verifying, Please Wait...\r\n");
  EXPECT_EQ(PhaseLines(console.out).back(), "failed") << console.out;
  // The line itself is still shown.
  EXPECT_NE(console.out.find("UNIT0001: Verifying, Please Wait...\n"), std::string::npos);
}

}  // namespace
}  // namespace orvo::test
