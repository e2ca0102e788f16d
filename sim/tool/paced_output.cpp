#include "sim/tool/paced_output.h"

#include <algorithm>

namespace orvo::sim {

void PacedOutput::Add(Duration now, std::vector<Emission> emissions) {
  for (Emission& emission : emissions) {
    if (emission.bytes.empty()) continue;
    Pending pending{now + emission.delay, std::move(emission.bytes)};
    // Keep due order; equal times keep the order they came in.
    auto at = std::upper_bound(queue_.begin(), queue_.end(), pending.due,
                               [](Duration due, const Pending& p) { return due < p.due; });
    queue_.insert(at, std::move(pending));
  }
}

Duration PacedOutput::NextWriteTime() const {
  return std::max(queue_.front().due, line_free_);
}

std::span<const std::uint8_t> PacedOutput::Ready(Duration now) const {
  if (queue_.empty()) return {};
  const Duration start = NextWriteTime();
  if (start > now) return {};
  const Pending& head = queue_.front();
  const std::size_t remaining = head.bytes.size() - head.sent;
  const auto slots = static_cast<std::size_t>((now - start) / byte_time_) + 1;
  return std::span(head.bytes).subspan(head.sent, std::min(remaining, slots));
}

void PacedOutput::Consumed(std::size_t count, Duration now) {
  if (queue_.empty() || count == 0) return;
  const Duration start = std::min(NextWriteTime(), now);
  Pending& head = queue_.front();
  count = std::min(count, head.bytes.size() - head.sent);
  head.sent += count;
  line_free_ = start + byte_time_ * static_cast<std::int64_t>(count);
  if (head.sent == head.bytes.size()) queue_.pop_front();
}

}  // namespace orvo::sim
