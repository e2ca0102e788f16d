#include "cli/console_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "base/format.h"

namespace orvo {

struct ConsoleWriter::Queue {
  Queue(Sink write, std::size_t max_bytes) : sink(std::move(write)), limit(max_bytes) {}

  struct Text {
    ConsoleStream stream;
    ConsoleKind kind;
    std::string text;
  };

  // Makes room for `size` more bytes: the oldest progress texts first, then
  // the oldest of the others. False when `size` alone exceeds the limit.
  bool MakeRoom(std::size_t size) {
    if (size > limit) return false;
    for (auto it = texts.begin(); bytes + size > limit && it != texts.end();) {
      if (it->kind != ConsoleKind::kProgress) {
        ++it;
        continue;
      }
      bytes -= it->text.size();
      it = texts.erase(it);
      ++dropped;
    }
    while (bytes + size > limit) {
      bytes -= texts.front().text.size();
      texts.pop_front();
      ++dropped;
    }
    return true;
  }

  // The output thread: one text at a time, written outside the lock.
  void Run() {
    std::unique_lock lock(mutex);
    while (true) {
      work.wait(lock, [this] { return !texts.empty() || finishing; });
      if (texts.empty()) return;
      Text next = std::move(texts.front());
      texts.pop_front();
      bytes -= next.text.size();
      writing = true;
      lock.unlock();
      sink(next.stream, next.text);
      lock.lock();
      writing = false;
      idle.notify_all();
    }
  }

  const Sink sink;
  const std::size_t limit;
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable idle;
  std::deque<Text> texts;
  std::size_t bytes = 0;
  std::size_t dropped = 0;
  bool writing = false;
  bool finishing = false;
};

ConsoleWriter::ConsoleWriter(Sink sink, bool one_place, std::size_t limit) : one_place_(one_place) {
  for (std::size_t i = 0; i < (one_place ? 1 : 2); ++i) {
    lanes_[i].queue = std::make_shared<Queue>(sink, limit);
    // The thread shares the queue, so one left behind in a blocked write
    // never outlives what it reads.
    lanes_[i].thread = std::thread([queue = lanes_[i].queue] { queue->Run(); });
  }
}

ConsoleWriter::~ConsoleWriter() {
  Finish();
}

ConsoleWriter::Lane& ConsoleWriter::LaneOf(ConsoleStream stream) {
  return lanes_[one_place_ || stream == ConsoleStream::kOut ? 0 : 1];
}

void ConsoleWriter::Write(ConsoleStream stream, std::string_view text, ConsoleKind kind) {
  if (text.empty()) return;
  Queue& queue = *LaneOf(stream).queue;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.finishing || !queue.MakeRoom(text.size())) {
      ++queue.dropped;
      return;
    }
    queue.texts.push_back({stream, kind, std::string(text)});
    queue.bytes += text.size();
  }
  queue.work.notify_one();
}

bool ConsoleWriter::Finish(std::chrono::milliseconds limit) {
  if (finished_) return false;
  finished_ = true;
  if (const std::size_t lost = dropped(); lost > 0) {
    // Past the limit: the note is the last text and is never dropped.
    Queue& queue = *LaneOf(ConsoleStream::kErr).queue;
    std::string note = Format(
        "orvo-update: %zu console messages were dropped while the output was not "
        "read; the run log has every line\n",
        lost);
    std::lock_guard lock(queue.mutex);
    queue.bytes += note.size();
    queue.texts.push_back({ConsoleStream::kErr, ConsoleKind::kText, std::move(note)});
  }
  for (Lane& lane : lanes_) {
    if (!lane.queue) continue;
    std::lock_guard lock(lane.queue->mutex);
    lane.queue->finishing = true;
    lane.queue->work.notify_one();
  }
  // Both queues drain at once, within one bound.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool all_written = true;
  for (Lane& lane : lanes_) {
    if (!lane.queue) continue;
    Queue& queue = *lane.queue;
    bool written = false;
    {
      std::unique_lock lock(queue.mutex);
      written = queue.idle.wait_until(lock, deadline,
                                      [&queue] { return queue.texts.empty() && !queue.writing; });
      if (!written) {
        // The reader still does not read: what is left is given up.
        queue.bytes = 0;
        queue.texts.clear();
      }
    }
    if (written) {
      lane.thread.join();
    } else {
      lane.thread.detach();
    }
    all_written = all_written && written;
  }
  return all_written;
}

std::size_t ConsoleWriter::dropped() const {
  std::size_t count = 0;
  for (const Lane& lane : lanes_) {
    if (!lane.queue) continue;
    std::lock_guard lock(lane.queue->mutex);
    count += lane.queue->dropped;
  }
  return count;
}

}  // namespace orvo
