#include "cli/live_summary.h"

#include <chrono>

#include "base/format.h"
#include "base/printable_text.h"
#include "cli/json.h"

namespace orvo {
namespace {

// Widths of the board's and the table's columns.
constexpr int kUnitWidth = 28;
constexpr int kPhaseWidth = 11;
constexpr std::size_t kLastLineWidth = 48;

std::string Seconds(Duration d) {
  return Format("%.1f s", std::chrono::duration<double>(d).count());
}

std::string Shortened(std::string text, std::size_t width) {
  if (text.size() > width) text = text.substr(0, width - 3) + "...";
  return text;
}

}  // namespace

std::string LiveSummary::UnitJson(const UnitBinding& unit) const {
  return Format("{\"link\":%s,\"id\":%s}", JsonString(LinkName(unit.link)).c_str(),
                JsonString(unit.id).c_str());
}

std::string LiveSummary::RowText(const Row& row) const {
  return Format("%-*s %-*s %3d%%  %s", kUnitWidth, EscapeControls(UnitName(row.unit)).c_str(),
                kPhaseWidth, row.phase.c_str(), row.percent,
                Shortened(EscapeControls(row.last), kLastLineWidth).c_str());
}

void LiveSummary::EraseBoard() {
  if (style_ != SummaryStyle::kTerminal || board_lines_ == 0) return;
  // Back to the board's first line, and everything from there cleared.
  console_.Write(ConsoleStream::kErr, Format("\x1b[%dF\x1b[J", board_lines_));
  board_lines_ = 0;
}

void LiveSummary::DrawBoard() {
  if (style_ != SummaryStyle::kTerminal) return;
  std::string board;
  if (board_lines_ > 0) board = Format("\x1b[%dF", board_lines_);
  for (const auto& [key, row] : rows_) board += "\r" + RowText(row) + "\x1b[K\n";
  board += "\x1b[J";
  console_.Write(ConsoleStream::kErr, board);
  board_lines_ = static_cast<int>(rows_.size());
}

void LiveSummary::Line(ConsoleStream stream, const std::string& text) {
  EraseBoard();
  console_.Write(stream, text);
  DrawBoard();
}

int LiveSummary::Add(const UnitBinding& unit) {
  std::lock_guard lock(mutex_);
  const int key = next_row_++;
  rows_[key].unit = unit;
  if (style_ == SummaryStyle::kJson) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"unit\",\"unit\":%s,\"phase\":\"starting\"}\n",
                          UnitJson(unit).c_str()));
  } else if (style_ == SummaryStyle::kPlain) {
    console_.Write(ConsoleStream::kOut, EscapeControls(UnitName(unit)) + ": starting\n");
  } else {
    DrawBoard();
  }
  return key;
}

void LiveSummary::Phase(int key, std::string_view phase) {
  std::lock_guard lock(mutex_);
  auto row = rows_.find(key);
  if (row == rows_.end() || row->second.phase == phase) return;
  row->second.phase = phase;
  if (style_ == SummaryStyle::kJson) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"phase\",\"unit\":%s,\"phase\":%s}\n",
                          UnitJson(row->second.unit).c_str(), JsonString(phase).c_str()));
  } else if (style_ == SummaryStyle::kPlain) {
    console_.Write(ConsoleStream::kOut,
                   EscapeControls(UnitName(row->second.unit)) + ": " + std::string(phase) + "\n");
  } else {
    DrawBoard();
  }
}

void LiveSummary::Progress(int key, int percent) {
  std::lock_guard lock(mutex_);
  auto row = rows_.find(key);
  if (row == rows_.end() || row->second.percent == percent) return;
  row->second.percent = percent;
  if (style_ == SummaryStyle::kJson) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"progress\",\"unit\":%s,\"value\":%d}\n",
                          UnitJson(row->second.unit).c_str(), percent),
                   ConsoleKind::kProgress);
  } else if (style_ == SummaryStyle::kTerminal) {
    DrawBoard();
  }
}

void LiveSummary::LogLine(int key, std::string_view line) {
  std::lock_guard lock(mutex_);
  auto row = rows_.find(key);
  if (row == rows_.end()) return;
  row->second.last = line;
  if (style_ == SummaryStyle::kJson) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"log\",\"unit\":%s,\"text\":%s}\n",
                          UnitJson(row->second.unit).c_str(), JsonString(line).c_str()));
  } else if (style_ == SummaryStyle::kPlain) {
    console_.Write(ConsoleStream::kOut,
                   EscapeControls(UnitName(row->second.unit)) + ": " + EscapeControls(line) + "\n");
  } else {
    DrawBoard();
  }
}

void LiveSummary::Box(int key, std::string_view caption, std::string_view text,
                      std::string_view answer) {
  std::lock_guard lock(mutex_);
  auto row = rows_.find(key);
  if (row == rows_.end()) return;
  if (style_ == SummaryStyle::kJson) {
    console_.Write(
        ConsoleStream::kOut,
        Format("{\"event\":\"box\",\"unit\":%s,\"caption\":%s,\"text\":%s,\"answer\":%s}\n",
               UnitJson(row->second.unit).c_str(), JsonString(caption).c_str(),
               JsonString(text).c_str(), JsonString(answer).c_str()));
    return;
  }
  Line(ConsoleStream::kErr, EscapeControls(UnitName(row->second.unit)) + ": " +
                                EscapeControls(caption) + ": " + EscapeControls(text) + "\n");
}

void LiveSummary::Finish(int key, UnitReport report) {
  std::lock_guard lock(mutex_);
  rows_.erase(key);
  const std::string name = EscapeControls(UnitName(report.unit));
  if (style_ == SummaryStyle::kJson) {
    console_.Write(
        ConsoleStream::kOut,
        Format("{\"event\":\"outcome\",\"unit\":%s,\"outcome\":%s,\"detail\":%s,"
               "\"seconds\":%.3f,\"log\":%s}\n",
               UnitJson(report.unit).c_str(), JsonString(OutcomeName(report.outcome)).c_str(),
               JsonString(report.detail).c_str(),
               std::chrono::duration<double>(report.took).count(),
               JsonString(report.log_file.string()).c_str()));
  } else {
    std::string line =
        Format("%s: %s after %s", name.c_str(), std::string(OutcomeName(report.outcome)).c_str(),
               Seconds(report.took).c_str());
    if (!report.detail.empty()) line += " (" + EscapeControls(report.detail) + ")";
    // On a terminal the line stays above the board, on the board's stream.
    Line(style_ == SummaryStyle::kTerminal ? ConsoleStream::kErr : ConsoleStream::kOut,
         line + "\n");
  }
  reports_.push_back(std::move(report));
}

void LiveSummary::Note(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (style_ == SummaryStyle::kJson) {
    console_.Write(ConsoleStream::kOut,
                   Format("{\"event\":\"note\",\"text\":%s}\n", JsonString(text).c_str()));
    return;
  }
  Line(ConsoleStream::kErr, "orvo-update: " + EscapeControls(text) + "\n");
}

std::vector<UnitReport> LiveSummary::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::size_t LiveSummary::active() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

void LiveSummary::PrintTable() {
  std::lock_guard lock(mutex_);
  EraseBoard();
  if (style_ == SummaryStyle::kJson) {
    std::string units;
    for (const auto& report : reports_) {
      units +=
          Format("%s{\"unit\":%s,\"outcome\":%s,\"seconds\":%.3f}", units.empty() ? "" : ",",
                 UnitJson(report.unit).c_str(), JsonString(OutcomeName(report.outcome)).c_str(),
                 std::chrono::duration<double>(report.took).count());
    }
    console_.Write(ConsoleStream::kOut, "{\"event\":\"summary\",\"units\":[" + units + "]}\n");
    return;
  }
  std::string table = Format("%-*s %-10s %9s  %s\n", kUnitWidth, "unit", "outcome", "time", "log");
  for (const auto& report : reports_) {
    table +=
        Format("%-*s %-10s %9s  %s\n", kUnitWidth, EscapeControls(UnitName(report.unit)).c_str(),
               std::string(OutcomeName(report.outcome)).c_str(), Seconds(report.took).c_str(),
               EscapeControls(report.log_file.string()).c_str());
  }
  console_.Write(ConsoleStream::kOut, table);
}

}  // namespace orvo
