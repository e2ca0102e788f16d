#include "sim/ethernet/sim_ethernet_unit.h"

#include <memory>

namespace orvo::sim {
namespace {

constexpr std::uint16_t kDiscoveryPort = 30303;
constexpr std::uint16_t kCommandPort = 9761;
constexpr std::uint16_t kUnitPort = 16388;
constexpr const char* kUnitGroup = "230.10.10.11";

}  // namespace

SimEthernetUnit::SimEthernetUnit(SimNetwork& network, VirtualClock& clock, std::string host,
                                 EthernetUnitConfig config)
    : network_(network), clock_(clock), host_(std::move(host)), unit_(std::move(config)) {
  discovery_ = network_.OpenUdp(host_, kDiscoveryPort, [this](const SimDatagram& datagram) {
    if (auto reply = unit_.OnDiscovery(datagram.bytes)) SendLater(discovery_, datagram, *reply);
  });
  messages_ = network_.OpenUdp(host_, kUnitPort, [this](const SimDatagram& datagram) {
    for (auto& reply : unit_.OnUnitMessage(datagram.bytes, clock_.Now())) {
      SendLater(messages_, datagram, std::move(reply));
    }
  });
  network_.JoinGroup(messages_, kUnitGroup);
  network_.Listen(host_, kCommandPort, [this](int connection) {
    SimNetwork::StreamEnd server;
    server.data = [this, connection](const std::vector<std::uint8_t>& bytes) {
      auto reply = unit_.OnCommandBytes(bytes, clock_.Now());
      if (!reply.empty()) network_.SendStream(connection, false, std::move(reply));
    };
    return server;
  });
}

SimEthernetUnit::~SimEthernetUnit() {
  network_.CloseUdp(discovery_);
  network_.CloseUdp(messages_);
  network_.StopListening(host_, kCommandPort);
}

void SimEthernetUnit::SendLater(int endpoint, const SimDatagram& to, EthernetReply reply) {
  clock_.After(reply.delay, [this, endpoint, from = to.from, port = to.from_port,
                             bytes = std::move(reply.bytes)]() mutable {
    network_.SendDatagram(endpoint, from, port, std::move(bytes));
  });
}

}  // namespace orvo::sim
