#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "cli/console_output.h"

namespace orvo {

// Console output that never holds the engine loop: texts are queued and an
// output thread of the writer's own writes them, so a reader that is alive
// but does not read (a paused pipe, a terminal stopped with Ctrl-S) blocks
// only that thread. stdout and stderr share one queue, in order, when they
// end in the same place (a terminal); otherwise each has its own, so that a
// stalled stdout does not hold stderr. A queue is bounded in bytes; when a
// text does not fit, its oldest progress texts go first, and only then the
// oldest other texts. What was dropped is counted and noted once on stderr
// at the end.
class ConsoleWriter final : public ConsoleOutput {
 public:
  // Writes all of a text to its stream, blocking as long as the reader
  // does; false when the write fails (the reader went away).
  using Sink = std::function<bool(ConsoleStream, std::string_view)>;

  static constexpr std::size_t kDefaultLimit = 16 * 1024;
  static constexpr std::chrono::milliseconds kFinishLimit{2000};

  // `one_place`: stdout and stderr end in the same file or terminal, where
  // their order shows.
  ConsoleWriter(Sink sink, bool one_place, std::size_t limit = kDefaultLimit);
  ~ConsoleWriter() override;
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

  void Write(ConsoleStream stream, std::string_view text,
             ConsoleKind kind = ConsoleKind::kText) override;

  // Writes what is queued, the note of dropped texts last, for at most
  // `limit`; then the output thread ends, or is left behind in its write if
  // the reader still does not read (the process ends it). True when
  // everything was written. Later texts are dropped.
  bool Finish(std::chrono::milliseconds limit = kFinishLimit);

  // How many texts were dropped so far.
  std::size_t dropped() const;

 private:
  struct Queue;
  struct Lane {
    std::shared_ptr<Queue> queue;
    std::thread thread;
  };
  Lane& LaneOf(ConsoleStream stream);

  std::array<Lane, 2> lanes_;  // stdout's, and stderr's when not one place
  bool one_place_;
  bool finished_ = false;
};

}  // namespace orvo
