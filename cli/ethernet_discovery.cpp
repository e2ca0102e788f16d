#include "cli/ethernet_discovery.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "ethernet/ethernet_sockets.h"
#include "ethernet/unit_message.h"

namespace orvo {
namespace {

// Dotted addresses in numeric order (10.0.0.4 before 10.0.0.10); anything
// else after them, by its text.
bool AddressBefore(const std::string& a, const std::string& b) {
  auto key = [](const std::string& text) {
    unsigned p[4] = {};
    char extra = 0;
    const bool dotted =
        std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &p[0], &p[1], &p[2], &p[3], &extra) == 4;
    return std::make_tuple(!dotted, dotted ? p[0] : 0u, dotted ? p[1] : 0u, dotted ? p[2] : 0u,
                           dotted ? p[3] : 0u, text);
  };
  return key(a) < key(b);
}

}  // namespace

std::vector<UnitBinding> DiscoverEthernetUnits(Platform& platform, EngineLoop& loop,
                                               Duration window, std::string& failure) {
  std::vector<UnitBinding> units;
  SocketLayer* layer = platform.sockets();
  if (!platform.InitSockets() || !layer) {
    failure = "this system offers no sockets for the discovery";
    return units;
  }
  CUDPReceive discovery;
  discovery.Attach(layer, &loop.clock(), [&failure](std::string_view text) { failure = text; });
  discovery.CreateBroadcast();
  // A new socket may send once its first send notification is in.
  loop.RunUntil([&discovery] { return discovery.m_bCanSend != 0; }, window);
  // The request goes out kDiscoveryRequests times, spread over the first
  // half of the window, so that one lost request or answer does not leave a
  // unit out. Each round's answers are taken before the next request: a
  // unit that answers every request is one unit, and the reply table is
  // never filled by repeats.
  std::vector<std::string> addresses;
  const Duration start = loop.clock().Now();
  for (int round = 0; round < kDiscoveryRequests; ++round) {
    // A later request that cannot go out leaves the earlier ones to be
    // answered; only a first one that cannot is a failure.
    const bool sent = discovery.m_bCanSend && discovery.SendData(kDiscoveryRequest);
    if (!sent && round == 0) {
      if (failure.empty()) failure = "the discovery request could not be sent";
      discovery.Close();
      return units;
    }
    const Duration round_end = round + 1 < kDiscoveryRequests
                                   ? start + (round + 1) * window / (2 * kDiscoveryRequests)
                                   : start + window;
    loop.RunUntil([] { return false; }, std::max(Duration{0}, round_end - loop.clock().Now()));
    for (std::size_t i = 0; i < discovery.m_nReplies; ++i) {
      const std::string& address = discovery.m_astrAddress[i];
      if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
        addresses.push_back(address);
      }
    }
    discovery.m_nReplies = 0;
  }
  discovery.Close();
  std::sort(addresses.begin(), addresses.end(), AddressBefore);
  for (const std::string& address : addresses) units.push_back({Link::kEthernet, address});
  return units;
}

}  // namespace orvo
