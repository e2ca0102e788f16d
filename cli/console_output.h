#pragma once

#include <string_view>

namespace orvo {

enum class ConsoleStream { kOut, kErr };

// What a text is to the reader: kText (log lines, box texts, questions, the
// bar's erasure) is kept while the output has room; kProgress (a redrawn
// bar, a progress or label event) is dropped first when the reader falls
// behind, since a later one replaces it.
enum class ConsoleKind { kText, kProgress };

// Where the command line's texts go: stdout and stderr, in order.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // Never waits for the reader of the stream.
  virtual void Write(ConsoleStream stream, std::string_view text,
                     ConsoleKind kind = ConsoleKind::kText) = 0;
};

}  // namespace orvo
