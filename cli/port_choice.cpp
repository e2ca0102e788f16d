#include "cli/port_choice.h"

#include <charconv>

#include "app/engine_loop.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"

namespace orvo {

namespace {
constexpr std::size_t kAnswerLine = 256;
}  // namespace

std::optional<int> FindPortEntry(const std::vector<std::string>& entries, std::string_view wanted) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == wanted) return static_cast<int>(i);
  }
  int index = -1;
  auto [end, error] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
  if (error != std::errc() || end != wanted.data() + wanted.size() || index < 0 ||
      static_cast<std::size_t>(index) >= entries.size()) {
    return std::nullopt;
  }
  return index;
}

void PortChooser::Send(Answer answer) {
  answered_ = answer.kind == Answer::kTryLater || answer.index >= 0;
  if (post_) post_(answer);
}

void PortChooser::PrintList(const std::vector<std::string>& entries) const {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    err_.Write(ConsoleStream::kErr, Format("  %zu: %s\n", i, entries[i].c_str()));
  }
}

void PortChooser::OnList(const std::vector<std::string>& entries) {
  if (answered_ || entries.empty()) return;
  if (try_later_) {
    Send({Answer::kTryLater, -1});
    return;
  }
  if (port_) {
    if (auto index = FindPortEntry(entries, *port_)) {
      Send({Answer::kConnect, *index});
      return;
    }
    err_.Write(ConsoleStream::kErr,
               Format("orvo-update: no serial port '%s'; the ports are:\n", port_->c_str()));
    PrintList(entries);
    refused_ = true;
    Send({Answer::kTryLater, -1});
    return;
  }
  if (!interactive_) {
    err_.Write(ConsoleStream::kErr,
               "orvo-update: choose the unit's serial port with --port NAME|INDEX:\n");
    PrintList(entries);
    refused_ = true;
    Send({Answer::kTryLater, -1});
    return;
  }
  Ask(entries);
}

void PortChooser::Ask(const std::vector<std::string>& entries) {
  err_.Write(ConsoleStream::kErr, "Select Virtal Com Port:\n");
  PrintList(entries);
  // Ends at a valid answer, an empty one (Try-Later) or the end of input.
  for (;;) {
    err_.Write(ConsoleStream::kErr, "Port (number or name, empty for Try-Later): ");
    if (input_wait_ && !input_wait_()) return;
    char line[kAnswerLine];
    if (!std::fgets(line, sizeof line, in_)) {
      Send({Answer::kTryLater, -1});
      return;
    }
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) {
      Send({Answer::kTryLater, -1});
      return;
    }
    if (const auto index = FindPortEntry(entries, text)) {
      Send({Answer::kConnect, *index});
      return;
    }
    // "Connect" with nothing selected: the session warns once per run.
    Send({Answer::kConnect, -1});
  }
}

void AnswerComportDialog(PortChooser& chooser, EngineLoop& loop, COrvoFirmwareUpdaterDlg& dialog) {
  chooser.set_post([&loop, &dialog](PortChooser::Answer answer) {
    loop.Post([&dialog, answer] {
      if (answer.kind == PortChooser::Answer::kTryLater) {
        dialog.OnComportTryLater();
      } else {
        dialog.OnComportConnect(answer.index);
      }
    });
  });
}

}  // namespace orvo
