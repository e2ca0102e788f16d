#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/outcome.h"
#include "cli/console_output.h"
#include "cli/unit_binding.h"

namespace orvo {

// How one unit's session ended.
struct UnitReport {
  UnitBinding unit;
  Outcome outcome = Outcome::kIdle;
  std::string detail;
  Duration took{};
  std::filesystem::path log_file;
};

// How the summary reaches the reader: a board redrawn in place on a
// terminal (stderr), plain lines, or one JSON object per event (stdout).
enum class SummaryStyle { kPlain, kTerminal, kJson };

// The live summary of a multi-unit run: one row per running unit (link,
// serial or address, phase, percentage, last log line), a line per finished
// unit, and the table of every unit's outcome and time at the end. Rows are
// fed from the units' engine loops on their own threads; every call is safe
// from any thread. A finished unit leaves only its report behind.
class LiveSummary {
 public:
  LiveSummary(ConsoleOutput& console, SummaryStyle style) : console_(console), style_(style) {}

  // A new row for `unit`, in phase "starting"; returns its key.
  int Add(const UnitBinding& unit);
  void Phase(int row, std::string_view phase);
  void Progress(int row, int percent);
  // A line the unit's log gained.
  void LogLine(int row, std::string_view line);
  // A message box the unit's session showed, and the answer it got.
  void Box(int row, std::string_view caption, std::string_view text, std::string_view answer);
  // The unit ended: its row goes, its report stays for the table.
  void Finish(int row, UnitReport report);
  // A line about the whole run.
  void Note(std::string_view text);

  // The reports of the units that ended, in the order they ended.
  std::vector<UnitReport> reports() const;
  std::size_t active() const;
  // The table of every finished unit: outcome, time and log file.
  void PrintTable();

 private:
  struct Row {
    UnitBinding unit;
    std::string phase = "starting";
    int percent = 0;
    std::string last;
  };
  std::string RowText(const Row& row) const;
  std::string UnitJson(const UnitBinding& unit) const;
  // Terminal: the board is erased before a lasting line and drawn after it.
  void EraseBoard();
  void DrawBoard();
  void Line(ConsoleStream stream, const std::string& text);

  ConsoleOutput& console_;
  SummaryStyle style_;
  mutable std::mutex mutex_;
  std::map<int, Row> rows_;
  std::vector<UnitReport> reports_;
  int next_row_ = 0;
  int board_lines_ = 0;
};

}  // namespace orvo
