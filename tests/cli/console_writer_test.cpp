// The console writer: a reader that does not read holds only the writer's
// own thread; what does not fit is dropped progress first, counted and
// noted once; nothing is lost or reordered while the reader keeps up.
#include "cli/console_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvo {
namespace {

using namespace std::chrono_literals;
using S = ConsoleStream;
using K = ConsoleKind;

// A reader of stdout and stderr that takes nothing from a stream until it
// is opened. Shared with the sink, so a writer thread left behind in a
// write still finds it.
struct Reader {
  std::mutex mutex;
  std::condition_variable changed;
  bool out_open = false;
  bool err_open = false;
  int writes_started = 0;
  std::vector<std::pair<ConsoleStream, std::string>> taken;

  static ConsoleWriter::Sink SinkOf(const std::shared_ptr<Reader>& reader) {
    return [reader](ConsoleStream stream, std::string_view text) {
      std::unique_lock lock(reader->mutex);
      ++reader->writes_started;
      reader->changed.notify_all();
      reader->changed.wait(lock, [&] {
        return stream == ConsoleStream::kOut ? reader->out_open : reader->err_open;
      });
      reader->taken.emplace_back(stream, std::string(text));
      reader->changed.notify_all();
      return true;
    };
  }
  // Waits (bounded) until the writer's thread is inside its `n`th write.
  bool WaitForWrite(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return writes_started >= n; });
  }
  void Open(bool out = true, bool err = true) {
    std::lock_guard lock(mutex);
    out_open = out_open || out;
    err_open = err_open || err;
    changed.notify_all();
  }
  // Waits (bounded) until `text` was taken from `stream`.
  bool WaitForTaken(ConsoleStream stream, const std::string& text) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] {
      return std::find(taken.begin(), taken.end(), std::pair(stream, text)) != taken.end();
    });
  }
  std::vector<std::pair<ConsoleStream, std::string>> Taken() {
    std::lock_guard lock(mutex);
    return taken;
  }
};

TEST(ConsoleWriterTest, AReaderThatKeepsUpGetsEverythingInOrder) {
  auto reader = std::make_shared<Reader>();
  reader->Open();
  ConsoleWriter writer(Reader::SinkOf(reader), true, 64);
  std::vector<std::pair<ConsoleStream, std::string>> expected;
  for (int i = 0; i < 500; ++i) {
    const ConsoleStream stream = i % 3 == 0 ? S::kErr : S::kOut;
    const std::string text = "line " + std::to_string(i) + "\n";
    writer.Write(stream, text, i % 2 == 0 ? K::kProgress : K::kText);
    expected.emplace_back(stream, text);
    // One text in flight at a time: the queue never fills.
    ASSERT_TRUE(reader->WaitForWrite(i + 1));
  }
  EXPECT_TRUE(writer.Finish(10s));
  EXPECT_EQ(writer.dropped(), 0u);
  EXPECT_EQ(reader->Taken(), expected);  // and no note of drops
}

TEST(ConsoleWriterTest, AStalledReaderLosesProgressFirstThenTheOldestText) {
  auto reader = std::make_shared<Reader>();
  ConsoleWriter writer(Reader::SinkOf(reader), true, 16);
  writer.Write(S::kOut, "first\n");
  ASSERT_TRUE(reader->WaitForWrite(1));  // the reader holds it: all else queues

  // Each text is 4 bytes; the queue holds 16.
  const std::pair<const char*, ConsoleKind> writes[] = {
      {"<p1>", K::kProgress}, {"[t1]", K::kText},
      {"<p2>", K::kProgress}, {"[t2]", K::kText},  // full now
      {"[t3]", K::kText},                          // drops <p1>
      {"<p3>", K::kProgress},                      // drops <p2>
      {"[t4]", K::kText},                          // drops <p3>
      {"[t5]", K::kText},                          // no progress left: drops [t1]
  };
  for (const auto& [text, kind] : writes) writer.Write(S::kErr, text, kind);
  writer.Write(S::kOut, std::string(17, 'x'));  // larger than the whole queue
  EXPECT_EQ(writer.dropped(), 5u);

  reader->Open();
  EXPECT_TRUE(writer.Finish(10s));
  const auto taken = reader->Taken();
  ASSERT_EQ(taken.size(), 6u);
  const std::pair<ConsoleStream, std::string> kept[] = {
      {S::kOut, "first\n"}, {S::kErr, "[t2]"}, {S::kErr, "[t3]"},
      {S::kErr, "[t4]"},    {S::kErr, "[t5]"},
  };
  for (std::size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(taken[i], kept[i]) << i;
  EXPECT_EQ(taken[5].first, S::kErr);
  EXPECT_EQ(taken[5].second,
            "orvo-update: 5 console messages were dropped while the output was not read; the "
            "run log has every line\n");
}

// The end of the run does not wait for a reader that never reads: the
// writer gives up after its bound, takes no more texts, and its thread,
// left in the write, ends once the reader takes it.
TEST(ConsoleWriterTest, FinishGivesUpOnAReaderThatNeverReads) {
  auto reader = std::make_shared<Reader>();
  {
    ConsoleWriter writer(Reader::SinkOf(reader), true, 1024);
    writer.Write(S::kOut, "held\n");
    writer.Write(S::kOut, "queued\n");
    ASSERT_TRUE(reader->WaitForWrite(1));
    EXPECT_FALSE(writer.Finish(50ms));
    writer.Write(S::kOut, "late\n");
    EXPECT_EQ(writer.dropped(), 1u);
  }
  reader->Open();
  // The thread finishes its one write and ends; what was queued is given up.
  ASSERT_TRUE(reader->WaitForTaken(S::kOut, "held\n"));
  EXPECT_EQ(reader->Taken().size(), 1u);
}

// stdout and stderr in different places (stdout a pipe, stderr a terminal):
// a stalled stdout holds neither stderr's texts nor the note of what it
// dropped. In one place (one terminal) their order is kept instead.
TEST(ConsoleWriterTest, AStalledStdoutHoldsStderrOnlyWhenTheyShareAPlace) {
  for (const bool one_place : {false, true}) {
    SCOPED_TRACE(one_place ? "one place" : "two places");
    auto reader = std::make_shared<Reader>();
    reader->Open(false, true);
    const std::string note =
        "orvo-update: 1 console messages were dropped while the output was not read; the run "
        "log has every line\n";
    {
      ConsoleWriter writer(Reader::SinkOf(reader), one_place, 8);
      writer.Write(S::kOut, "held\n");
      ASSERT_TRUE(reader->WaitForWrite(1));
      writer.Write(S::kOut, "<p1>", K::kProgress);
      writer.Write(S::kOut, "<p2>", K::kProgress);
      writer.Write(S::kOut, "<p3>", K::kProgress);  // drops <p1>
      writer.Write(S::kErr, "box\n");
      if (one_place) {
        EXPECT_FALSE(writer.Finish(50ms));
        EXPECT_TRUE(reader->Taken().empty());
      } else {
        // stdout's reader comes back only once stderr has shown the note.
        bool note_first = false;
        std::thread later([&] {
          note_first = reader->WaitForTaken(S::kErr, note);
          reader->Open();
        });
        EXPECT_TRUE(writer.Finish(20s));
        later.join();
        EXPECT_TRUE(note_first);
        const std::vector<std::pair<ConsoleStream, std::string>> expected = {{S::kErr, "box\n"},
                                                                             {S::kErr, note},
                                                                             {S::kOut, "held\n"},
                                                                             {S::kOut, "<p2>"},
                                                                             {S::kOut, "<p3>"}};
        EXPECT_EQ(reader->Taken(), expected);
      }
    }
    reader->Open();
    ASSERT_TRUE(reader->WaitForTaken(S::kOut, "held\n"));
  }
}

}  // namespace
}  // namespace orvo
