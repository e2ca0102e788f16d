#include "sim/faults/link_faults.h"

#include <algorithm>

namespace orvo::sim {

void LinkFaultInjector::Arm(LinkFault kind, int count, Duration delay) {
  kind_ = kind;
  left_ = count > 0 ? count : -1;
  delay_ = delay;
}

LinkFault LinkFaultInjector::Take() {
  if (kind_ == LinkFault::kNone || left_ == 0) return LinkFault::kNone;
  if (left_ > 0) --left_;
  ++hits_;
  return kind_;
}

bool LinkFaultInjector::ApplyInPlace(LinkFault kind, std::span<std::uint8_t> bytes,
                                     std::size_t corrupt_at, Duration& delay) const {
  switch (kind) {
    case LinkFault::kDrop:
    case LinkFault::kMute:
      return false;
    case LinkFault::kCorrupt:
      // A flip of bit 2 never makes a CR or LF of a printable character.
      if (corrupt_at < bytes.size()) bytes[corrupt_at] ^= 0x04;
      return true;
    case LinkFault::kDelay:
      delay += delay_;
      return true;
    case LinkFault::kNone:
    case LinkFault::kDuplicate:
    case LinkFault::kLate:
    case LinkFault::kReorder:
      break;
  }
  return true;
}

bool LinkFaultInjector::Apply(std::span<std::uint8_t> bytes, Duration& delay) {
  if (kind_ == LinkFault::kDuplicate || kind_ == LinkFault::kLate || kind_ == LinkFault::kReorder) {
    return true;
  }
  // The middle byte: inside a frame's payload or a reply line's text.
  return ApplyInPlace(Take(), bytes, bytes.size() / 2, delay);
}

std::vector<LinkDelivery> LinkFaultInjector::Pass(std::vector<std::uint8_t> bytes, Duration delay,
                                                  std::optional<std::size_t> corrupt_at) {
  // A copy follows its original this much later.
  constexpr Duration kCopyGap = std::chrono::milliseconds(2);
  std::vector<LinkDelivery> out;
  std::optional<Held> held = std::move(held_);
  held_.reset();
  if (held && held->before_next) out.push_back({std::move(held->bytes), delay});
  const LinkFault kind = Take();
  switch (kind) {
    case LinkFault::kDuplicate:
      out.push_back({bytes, delay});
      out.push_back({std::move(bytes), delay + kCopyGap});
      break;
    case LinkFault::kLate:
    case LinkFault::kReorder:
      held_ = Held{std::move(bytes), kind == LinkFault::kLate};
      break;
    default:
      if (ApplyInPlace(kind, bytes, corrupt_at.value_or(bytes.size() / 2), delay)) {
        out.push_back({std::move(bytes), delay});
      }
      break;
  }
  if (held && !held->before_next) out.push_back({std::move(held->bytes), delay + kCopyGap});
  return out;
}

void FaultyDeviceModel::Receive(std::span<const std::uint8_t> bytes, Duration now,
                                std::vector<Emission>& out) {
  faults_.Heard(bytes.size());
  if (faults_.muted()) return;
  std::vector<Emission> replies;
  inner_.Receive(bytes, now, replies);
  for (auto& reply : replies) {
    for (auto& copy : faults_.Pass(std::move(reply.bytes), reply.delay)) {
      out.push_back({copy.delay, std::move(copy.bytes)});
    }
  }
}

void FaultyHidModel::Receive(const HidReport& report, Duration now, std::vector<HidReply>& out) {
  faults_.Heard(report.size());
  if (faults_.muted()) return;
  std::vector<HidReply> replies;
  inner_.Receive(report, now, replies);
  for (const auto& reply : replies) {
    // A corrupt fault damages the last byte: a Get data reply's data end
    // there (right-aligned).
    std::vector<std::uint8_t> bytes(reply.report.begin(), reply.report.end());
    for (auto& copy : faults_.Pass(std::move(bytes), reply.delay, reply.report.size() - 1)) {
      HidReply delivered{copy.delay, {}};
      std::copy_n(copy.bytes.begin(), std::min(copy.bytes.size(), delivered.report.size()),
                  delivered.report.begin());
      out.push_back(delivered);
    }
  }
}

}  // namespace orvo::sim
