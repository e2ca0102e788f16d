#include "tests/support/session_fixture.h"

#include <algorithm>

#include "tests/support/log_lines.h"

namespace orvo::test {

void SessionFixture::MakeSession() {
  dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(view, platform, loop);
}

void SessionFixture::Start() {
  Init();
  dialog->OnBnClickedStart();
}

void SessionFixture::Init() {
  dialog->OnInitDialog();
  init_boxes = view.boxes;
  view.boxes.clear();
}

bool SessionFixture::RunToEnd(Duration limit) {
  return loop.RunUntil(
      [this] {
        Drive();
        return IsFinal(dialog->outcome());
      },
      limit);
}

Outcome SessionFixture::RunUpdate(Duration limit) {
  Start();
  RunToEnd(limit);
  return dialog->outcome();
}

std::vector<std::string> SessionFixture::LogLines() const {
  return SplitLogLines(dialog->log());
}

void SessionFixture::ExpectLogInOrder(const std::vector<std::string>& expected) const {
  ExpectLogLinesInOrder(dialog->log(), expected);
}

bool SessionFixture::LogHas(const std::string& line) const {
  return LogHasLine(dialog->log(), line);
}

int SessionFixture::Count(std::string_view text) const {
  int n = 0;
  const std::string& log = dialog->log();
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

bool SessionFixture::BoxShown(std::string_view text) const {
  return std::any_of(view.boxes.begin(), view.boxes.end(),
                     [&](const auto& box) { return box.text == text; });
}

bool SessionFixture::BoxShown(const std::string& caption, std::string_view text) const {
  return std::any_of(view.boxes.begin(), view.boxes.end(),
                     [&](const auto& box) { return box.caption == caption && box.text == text; });
}

}  // namespace orvo::test
