// The live summary's three forms: the board redrawn in place on a terminal,
// plain lines, and JSON events; the final table.
#include "cli/live_summary.h"

#include <gtest/gtest.h>

#include "tests/cli/recording_console.h"

namespace orvo::test {
namespace {

const UnitBinding kA{Link::kConverter, "UNIT0001"};
const UnitBinding kB{Link::kHid, "/dev/hidraw3"};

UnitReport Ended(const UnitBinding& unit, Outcome outcome, Duration took) {
  UnitReport report;
  report.unit = unit;
  report.outcome = outcome;
  report.took = took;
  return report;
}

// What the board shows after its last redraw: each redraw is one text on stderr.
std::string LastBoard(const RecordingConsole& console) {
  for (auto text = console.texts.rbegin(); text != console.texts.rend(); ++text) {
    if (text->stream == ConsoleStream::kErr) return text->text;
  }
  return {};
}

TEST(LiveSummaryTest, TheTerminalBoardKeepsOneRowPerRunningUnit) {
  RecordingConsole console;
  LiveSummary summary(console, SummaryStyle::kTerminal);
  const int a = summary.Add(kA);
  const int b = summary.Add(kB);
  summary.Phase(a, "running");
  summary.Progress(a, 42);
  summary.LogLine(a, "Programming, Please Wait...");
  std::string board = LastBoard(console);
  EXPECT_NE(board.find("converter UNIT0001"), std::string::npos) << board;
  EXPECT_NE(board.find("running      42%  Programming, Please Wait..."), std::string::npos)
      << board;
  EXPECT_NE(board.find("hid /dev/hidraw3"), std::string::npos) << board;
  // Two rows: the redraw goes back two lines.
  EXPECT_NE(console.err.rfind("\x1b[2F"), std::string::npos);

  summary.Finish(a, Ended(kA, Outcome::kSucceeded, std::chrono::milliseconds(12300)));
  board = LastBoard(console);
  EXPECT_EQ(board.find("converter UNIT0001"), std::string::npos) << board;
  EXPECT_NE(board.find("hid /dev/hidraw3"), std::string::npos) << board;
  // The finished unit's line stays above the board.
  EXPECT_NE(console.err.find("converter UNIT0001: succeeded after 12.3 s\n"), std::string::npos);
  EXPECT_EQ(summary.active(), 1u);
  EXPECT_TRUE(console.out.empty());

  summary.Finish(b, Ended(kB, Outcome::kFailed, std::chrono::seconds(3)));
  summary.PrintTable();
  EXPECT_NE(console.out.find("converter UNIT0001           succeeded     12.3 s"),
            std::string::npos)
      << console.out;
  EXPECT_NE(console.out.find("hid /dev/hidraw3             failed         3.0 s"),
            std::string::npos)
      << console.out;
}

TEST(LiveSummaryTest, PlainLinesNameTheirUnitAndKeepControlsOut) {
  RecordingConsole console;
  LiveSummary summary(console, SummaryStyle::kPlain);
  const int a = summary.Add(kA);
  summary.Progress(a, 50);  // no line for a percentage
  summary.LogLine(a, "Erasing\x1b[2J");
  summary.Box(a, "Warning", "Unit busy", "ok");
  summary.Finish(a, Ended(kA, Outcome::kRefused, std::chrono::seconds(1)));
  EXPECT_EQ(console.out,
            "converter UNIT0001: starting\n"
            "converter UNIT0001: Erasing\\x1b[2J\n"
            "converter UNIT0001: refused after 1.0 s\n");
  EXPECT_EQ(console.err, "converter UNIT0001: Warning: Unit busy\n");
  // A row that ended takes no more lines.
  summary.LogLine(a, "late");
  EXPECT_EQ(console.out.find("late"), std::string::npos);
}

}  // namespace
}  // namespace orvo::test
