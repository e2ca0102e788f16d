#include "sim/ethernet/datagram_faults.h"

#include <algorithm>

#include "sim/ethernet/sim_network.h"

namespace orvo::sim {

std::function<bool(const SimDatagram&)> UnitMessagesOfType(std::uint8_t type) {
  return [type](const SimDatagram& datagram) {
    const auto& b = datagram.bytes;
    return b.size() > 6 && b[0] == 0x5A && b[1] == 0xA5 && b[6] == type;
  };
}

RandomDatagramFaults::RandomDatagramFaults(RandomFaultsConfig config)
    : config_(config), engine_(config.seed) {
  config_.percent = std::clamp(config_.percent, 0, 100);
  config_.max_delay = std::max(config_.max_delay, kMinDelay);
  if (config_.kinds.empty()) config_.percent = 0;
}

std::optional<SentFault> RandomDatagramFaults::NextSent() {
  ++sent_;
  // Three draws for every datagram, fault or not, so that one datagram's
  // fate does not shift the draws of the ones after it.
  const bool faulty = Draw(100) < static_cast<std::uint32_t>(config_.percent);
  const std::uint32_t pick = Draw(12);  // 12: any of 1 to 4 kinds equally likely
  const DatagramFaultKind kind =
      faulty ? config_.kinds[pick % config_.kinds.size()] : DatagramFaultKind::kDrop;
  const auto span_ms = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(config_.max_delay - kMinDelay).count());
  const Duration delay = kMinDelay + std::chrono::milliseconds(Draw(span_ms + 1));
  if (!faulty) return std::nullopt;
  ++met_[static_cast<std::size_t>(kind)];
  return SentFault{kind, delay};
}

bool RandomDatagramFaults::LoseReceived() {
  ++received_;
  // A quarter of the chance: 400 draws against the percentage.
  const bool drops = std::find(config_.kinds.begin(), config_.kinds.end(),
                               DatagramFaultKind::kDrop) != config_.kinds.end();
  const bool lost = Draw(400) < static_cast<std::uint32_t>(config_.percent) && drops;
  if (lost) ++lost_received_;
  return lost;
}

std::string RandomDatagramFaults::Summary() const {
  return "network faults: " + std::to_string(met(DatagramFaultKind::kDrop)) + " of " +
         std::to_string(sent_) + " sent dropped, " +
         std::to_string(met(DatagramFaultKind::kDuplicate)) + " duplicated, " +
         std::to_string(met(DatagramFaultKind::kLate)) + " late, " +
         std::to_string(met(DatagramFaultKind::kReorder)) + " reordered; " +
         std::to_string(lost_received_) + " of " + std::to_string(received_) + " received lost";
}

}  // namespace orvo::sim
