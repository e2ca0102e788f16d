#include "sim/faults/link_faults.h"

#include <algorithm>

namespace orvo::sim {

void LinkFaultInjector::Arm(LinkFault kind, int count, Duration delay) {
  kind_ = kind;
  left_ = count > 0 ? count : -1;
  delay_ = delay;
}

void LinkFaultInjector::Noise(LineNoise noise) {
  kind_ = LinkFault::kNone;
  random_.seed(noise.seed);
  noise_ = std::move(noise);
}

LinkFaultInjector::Act LinkFaultInjector::Draw(std::size_t size, bool repeats) {
  // Straight from the generator's words (whose sequence the standard fixes),
  // so a seed gives the same faults with every standard library.
  const auto below = [this](std::uint64_t n) { return n ? random_() % n : 0; };
  Act act;
  const auto threshold = static_cast<std::uint64_t>(noise_->rate * 4294967296.0);
  if (std::uint64_t{random_()} >= threshold) return act;
  std::vector<LinkFault> kinds;
  for (LinkFault kind : noise_->kinds) {
    const bool repeating =
        kind == LinkFault::kDuplicate || kind == LinkFault::kLate || kind == LinkFault::kReorder;
    if (kind != LinkFault::kNone && kind != LinkFault::kMute && (repeats || !repeating)) {
      kinds.push_back(kind);
    }
  }
  if (kinds.empty()) return act;
  act.kind = kinds[below(kinds.size())];
  const auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(noise_->max_delay).count());
  act.delay = std::chrono::milliseconds(1 + below(ms));
  act.corrupt_at = below(size);
  act.corrupt_mask = static_cast<std::uint8_t>(1 + below(255));
  return act;
}

LinkFaultInjector::Act LinkFaultInjector::Take(std::size_t size, bool repeats) {
  if (noise_) {
    Act act = Draw(size, repeats);
    if (act.kind != LinkFault::kNone) {
      ++hits_;
      ++noise_hits_[act.kind];
    }
    return act;
  }
  if (kind_ == LinkFault::kNone || left_ == 0) return {};
  if (left_ > 0) --left_;
  ++hits_;
  Act act;
  act.kind = kind_;
  act.delay = delay_;
  return act;
}

bool LinkFaultInjector::ApplyInPlace(const Act& act, std::span<std::uint8_t> bytes,
                                     std::size_t corrupt_at, Duration& delay) {
  switch (act.kind) {
    case LinkFault::kDrop:
    case LinkFault::kMute:
      return false;
    case LinkFault::kCorrupt:
      // An armed fault flips bit 2, which never makes a CR or LF of a
      // printable character; noise damages the byte any way.
      if (corrupt_at < bytes.size()) bytes[corrupt_at] ^= act.corrupt_mask;
      return true;
    case LinkFault::kDelay:
      delay += act.delay;
      return true;
    case LinkFault::kNone:
    case LinkFault::kDuplicate:
    case LinkFault::kLate:
    case LinkFault::kReorder:
      break;
  }
  return true;
}

bool LinkFaultInjector::PassHostBytes(std::span<std::uint8_t> bytes, bool damage) {
  if (!noise_ || noise_->host_rate <= 0.0 || bytes.empty()) return true;
  const auto threshold = static_cast<std::uint64_t>(noise_->host_rate * 4294967296.0);
  if (std::uint64_t{random_()} >= threshold) return true;
  ++host_hits_;
  if (!damage || random_() % 2 == 0) return false;
  bytes[random_() % bytes.size()] ^= static_cast<std::uint8_t>(1 + random_() % 255);
  return true;
}

bool LinkFaultInjector::Apply(std::span<std::uint8_t> bytes, Duration& delay) {
  if (kind_ == LinkFault::kDuplicate || kind_ == LinkFault::kLate || kind_ == LinkFault::kReorder) {
    return true;
  }
  // The middle byte: inside a frame's payload or a reply line's text.
  const Act act = Take(bytes.size(), false);
  return ApplyInPlace(act, bytes, act.corrupt_at.value_or(bytes.size() / 2), delay);
}

std::vector<LinkDelivery> LinkFaultInjector::Pass(std::vector<std::uint8_t> bytes, Duration delay,
                                                  std::optional<std::size_t> corrupt_at) {
  std::vector<LinkDelivery> out;
  std::optional<Held> held = std::move(held_);
  held_.reset();
  if (held && held->before_next) out.push_back({std::move(held->bytes), delay});
  const Act act = Take(bytes.size(), true);
  const LinkFault kind = act.kind;
  switch (kind) {
    case LinkFault::kDuplicate:
      out.push_back({bytes, delay});
      out.push_back({std::move(bytes), delay + copy_gap_});
      break;
    case LinkFault::kLate:
    case LinkFault::kReorder:
      held_ = Held{std::move(bytes), kind == LinkFault::kLate};
      break;
    default: {
      const std::size_t at = act.corrupt_at.value_or(corrupt_at.value_or(bytes.size() / 2));
      if (ApplyInPlace(act, bytes, at, delay)) out.push_back({std::move(bytes), delay});
      break;
    }
  }
  if (held && !held->before_next) out.push_back({std::move(held->bytes), delay + kCopyGap});
  return out;
}

void FaultyDeviceModel::Receive(std::span<const std::uint8_t> bytes, Duration now,
                                std::vector<Emission>& out) {
  faults_.Heard(bytes.size());
  if (faults_.muted()) return;
  std::vector<std::uint8_t> heard(bytes.begin(), bytes.end());
  if (!faults_.PassHostBytes(heard)) return;
  std::vector<Emission> replies;
  inner_.Receive(heard, now, replies);
  for (auto& reply : replies) {
    for (auto& copy : faults_.Pass(std::move(reply.bytes), reply.delay)) {
      out.push_back({copy.delay, std::move(copy.bytes)});
    }
  }
}

void FaultyHidModel::Receive(const HidReport& report, Duration now, std::vector<HidReply>& out) {
  faults_.Heard(report.size());
  if (faults_.muted()) return;
  HidReport heard = report;
  if (!faults_.PassHostBytes(heard)) return;
  std::vector<HidReply> replies;
  inner_.Receive(heard, now, replies);
  for (const auto& reply : replies) {
    // A corrupt fault damages the last byte: a Get data reply's data end
    // there (right-aligned).
    std::vector<std::uint8_t> bytes(reply.report.begin(), reply.report.end());
    for (auto& copy : faults_.Pass(std::move(bytes), reply.delay, reply.report.size() - 1)) {
      HidReply delivered{copy.delay, {}};
      if (faults_.noisy()) {
        // Reports keep their order on the pipe: a delayed one holds back
        // those after it.
        const Duration at = std::max(now + copy.delay, last_at_);
        last_at_ = at;
        delivered.delay = at - now;
      }
      std::copy_n(copy.bytes.begin(), std::min(copy.bytes.size(), delivered.report.size()),
                  delivered.report.begin());
      out.push_back(delivered);
    }
  }
}

}  // namespace orvo::sim
