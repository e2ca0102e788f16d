#include "sim/faults/link_faults.h"

namespace orvo::sim {

void LinkFaultInjector::Arm(LinkFault kind, int count, Duration delay) {
  kind_ = kind;
  left_ = count > 0 ? count : -1;
  delay_ = delay;
}

bool LinkFaultInjector::Apply(std::span<std::uint8_t> bytes, Duration& delay) {
  if (kind_ == LinkFault::kNone || left_ == 0) return true;
  if (left_ > 0) --left_;
  ++hits_;
  switch (kind_) {
    case LinkFault::kDrop:
    case LinkFault::kMute:
      return false;
    case LinkFault::kCorrupt:
      // The middle byte: inside a frame's payload or a reply line's text. A
      // flip of bit 2 never makes a CR or LF of a printable character.
      if (!bytes.empty()) bytes[bytes.size() / 2] ^= 0x04;
      return true;
    case LinkFault::kDelay:
      delay += delay_;
      return true;
    case LinkFault::kNone:
      break;
  }
  return true;
}

void FaultyDeviceModel::Receive(std::span<const std::uint8_t> bytes, Duration now,
                                std::vector<Emission>& out) {
  if (faults_.muted()) return;
  std::vector<Emission> replies;
  inner_.Receive(bytes, now, replies);
  for (auto& reply : replies) {
    if (faults_.Apply(reply.bytes, reply.delay)) out.push_back(std::move(reply));
  }
}

void FaultyHidModel::Receive(const HidReport& report, Duration now, std::vector<HidReply>& out) {
  if (faults_.muted()) return;
  std::vector<HidReply> replies;
  inner_.Receive(report, now, replies);
  for (auto& reply : replies) {
    // The last byte: a Get data reply's data end there (right-aligned).
    std::span<std::uint8_t> bytes(reply.report.data() + reply.report.size() - 1, 1);
    if (faults_.Apply(bytes, reply.delay)) out.push_back(reply);
  }
}

}  // namespace orvo::sim
