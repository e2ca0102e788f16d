// --target all: the units that answer the discovery, on the virtual clock.
#include "cli/ethernet_discovery.h"

#include <gtest/gtest.h>

#include "sim/ethernet/sim_ethernet_unit.h"
#include "sim/ethernet/sim_socket_layer.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

class EthernetDiscoveryTest : public ::testing::Test {
 protected:
  EthernetDiscoveryTest() { platform.set_sockets(&sockets); }

  void AddUnit(const char* host, Duration reply_delay, bool answers = true) {
    sim::EthernetUnitConfig config;
    config.reply_delay = reply_delay;
    config.answers_discovery = answers;
    units.push_back(std::make_unique<sim::SimEthernetUnit>(network, clock, host, config));
  }

  std::vector<std::string> Discover(std::string& failure) {
    std::vector<std::string> ids;
    for (const UnitBinding& unit :
         DiscoverEthernetUnits(platform, loop, kEthernetDiscoveryWindow, failure)) {
      EXPECT_EQ(unit.link, Link::kEthernet);
      ids.push_back(unit.id);
    }
    return ids;
  }

  TempDir dir;
  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  BasicPlatform platform{clock, stop, dir.path(), "orvo-test"};
  sim::SimNetwork network{clock};
  sim::SimSocketLayer sockets{network, loop, "10.77.0.1"};
  std::vector<std::unique_ptr<sim::SimEthernetUnit>> units;
};

// Every unit that answers within the window, once, in address order (not in
// the order the answers came): a unit whose answer the network delivers
// twice is one unit; a silent unit and one that answers after the window are
// not listed.
TEST_F(EthernetDiscoveryTest, ListsEachAnsweringUnitOnceInAddressOrder) {
  using std::chrono::milliseconds;
  AddUnit("10.77.0.10", milliseconds(1));
  AddUnit("10.77.0.3", milliseconds(2));
  AddUnit("10.77.0.2", milliseconds(3));
  AddUnit("10.77.0.5", milliseconds(1), false);
  AddUnit("10.77.0.6", kEthernetDiscoveryWindow + milliseconds(100));
  // The answer of 10.77.0.3 arrives again after 10.77.0.2's.
  network.AddDatagramFault(
      {sim::DatagramFaultKind::kDuplicate, "10.77.0.3", 1, nullptr, milliseconds(100)});
  std::string failure;
  EXPECT_EQ(Discover(failure), (std::vector<std::string>{"10.77.0.2", "10.77.0.3", "10.77.0.10"}));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(network.datagram_faults_hit(), 1);
  // The discovery's socket is closed again.
  EXPECT_EQ(sockets.open_sockets(), 0);
}

// The request goes out more than once within the window: a lost request or
// a lost answer leaves no unit out, and a unit that answers every request is
// listed once.
TEST_F(EthernetDiscoveryTest, ALostRequestOrAnswerLeavesNoUnitOut) {
  using std::chrono::milliseconds;
  AddUnit("10.77.0.2", milliseconds(2));
  AddUnit("10.77.0.3", milliseconds(2));
  AddUnit("10.77.0.4", milliseconds(2));
  // The first request is lost on its way; 10.77.0.3's answer to the second
  // and 10.77.0.4's to both the second and the third are lost too.
  auto drop = [this](const char* from, int nth) {
    network.AddDatagramFault({sim::DatagramFaultKind::kDrop, from, nth, nullptr});
  };
  drop("10.77.0.1", 1);
  drop("10.77.0.3", 1);
  drop("10.77.0.4", 1);
  drop("10.77.0.4", 2);
  std::string failure;
  EXPECT_EQ(Discover(failure), (std::vector<std::string>{"10.77.0.2", "10.77.0.3"}));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(network.datagram_faults_hit(), 4);
}

// No unit, or a request that cannot be sent: nothing listed, and a reason
// only when the request could not go out.
TEST_F(EthernetDiscoveryTest, NothingListedWithoutAnswersOrSockets) {
  std::string failure;
  EXPECT_TRUE(Discover(failure).empty());
  EXPECT_EQ(failure, "");

  AddUnit("10.77.0.2", std::chrono::milliseconds(2));
  sockets.set_create_fails(true);
  EXPECT_TRUE(Discover(failure).empty());
  EXPECT_NE(failure.find("Send Socket Create() failed"), std::string::npos) << failure;

  BasicPlatform bare{clock, stop, dir.path(), "orvo-test"};
  failure.clear();
  EXPECT_TRUE(DiscoverEthernetUnits(bare, loop, kEthernetDiscoveryWindow, failure).empty());
  EXPECT_NE(failure, "");
}

}  // namespace
}  // namespace orvo::test
