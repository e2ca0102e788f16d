#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/console_output.h"

namespace orvo::test {

// Console output kept in memory, in the order and with the kinds written.
struct RecordingConsole : ConsoleOutput {
  struct Text {
    ConsoleStream stream;
    ConsoleKind kind;
    std::string text;
  };

  void Write(ConsoleStream stream, std::string_view text, ConsoleKind kind) override {
    (stream == ConsoleStream::kOut ? out : err) += text;
    texts.push_back({stream, kind, std::string(text)});
  }

  std::string out;
  std::string err;
  std::vector<Text> texts;
};

}  // namespace orvo::test
