// Whole Ethernet updates over a bad network at random (datagrams of the unit
// dropped, repeated, delayed and reordered, some it receives lost), many
// seeds on the virtual clock, both pacings. A run succeeds only with the image
// in the unit, or fails with the failure named; a network that loses nothing
// never fails a run.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ethernet/ethernet_fixture.h"

namespace orvo::test {
namespace {

using K = sim::DatagramFaultKind;

// 25 data messages: 24 of 24 bytes, one of 4.
constexpr std::size_t kImageSize = 580;
constexpr std::uint32_t kSeeds = 24;

struct Network {
  const char* name;
  int percent;
  std::vector<K> kinds;
};

void PrintTo(const Network& network, std::ostream* out) {
  *out << network.name;
}

const std::vector<Network>& Networks() {
  static const std::vector<Network> networks = {
      {"Lossy3", 3, {K::kDrop, K::kDuplicate, K::kLate, K::kReorder}},
      {"Lossy10", 10, {K::kDrop, K::kDuplicate, K::kLate, K::kReorder}},
      {"Lossless40", 40, {K::kDuplicate, K::kLate, K::kReorder}},
      {"Lossless100", 100, {K::kDuplicate, K::kLate, K::kReorder}},
  };
  return networks;
}

// The texts with which a run names why it failed.
constexpr const char* kFailureTexts[] = {
    "Cannot Capture the target unit",
    "More than 1 units are under power on sequence",
    "Erase error.",
    "Timeout error during programming!",
    "Error during programming!",
    "The unit did not confirm the reset",
};

class EthernetBadNetworkTest
    : public EthernetSessionTest,
      public ::testing::WithParamInterface<std::tuple<Network, Pacing, std::uint32_t>> {
 public:
  // Confirms the unit in the target list once it is offered.
  void Drive() override {
    if (!chosen_ && dialog->m_nState == 5 && dialog->m_eth.m_ethernetDlg.confirm_enabled()) {
      chosen_ = true;
      Choose("K450");
    }
  }

 private:
  bool chosen_ = false;
};

TEST_P(EthernetBadNetworkTest, SucceedsOnlyWithTheImageElseNamesTheFailure) {
  const auto& [net, pacing, seed] = GetParam();
  dialog->m_options.pacing = pacing;
  const auto image = ImageBytes(kImageSize);
  WritePackageAndImage(image);
  sim::EthernetUnit& unit = AddUnit({});
  sim::RandomDatagramFaults faults({.percent = net.percent, .seed = seed, .kinds = net.kinds});
  network.SetRandomFaults(kUnitHost, &faults);
  Init();
  Start();
  ASSERT_TRUE(RunToEnd()) << view.log;

  // What the network did, and the outcome, in the test's report.
  RecordProperty("network", faults.Summary());
  RecordProperty("outcome", dialog->outcome() == Outcome::kSucceeded ? "succeeded" : "failed");
  const auto& memory = unit.memory();
  // Nothing written outside the image, nothing twice or out of order.
  ASSERT_LE(memory.size(), image.size());
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), image.begin())) << view.log;
  EXPECT_EQ(unit.data_ahead_of_reply(), 0);
  const bool loses = std::find(net.kinds.begin(), net.kinds.end(), K::kDrop) != net.kinds.end();
  if (!loses) {
    EXPECT_GT(faults.met(K::kDuplicate) + faults.met(K::kLate) + faults.met(K::kReorder), 0);
    EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << faults.Summary() << "\n" << view.log;
  }
  if (dialog->outcome() == Outcome::kSucceeded) {
    EXPECT_EQ(memory, image) << view.log;
    EXPECT_NE(view.log.find("Update Complete!"), std::string::npos) << view.log;
    return;
  }
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed) << view.log;
  EXPECT_EQ(view.log.find("Update Complete!"), std::string::npos) << view.log;
  EXPECT_TRUE(
      std::any_of(std::begin(kFailureTexts), std::end(kFailureTexts),
                  [this](const char* text) { return view.log.find(text) != std::string::npos; }))
      << faults.Summary() << "\n"
      << view.log;
}

INSTANTIATE_TEST_SUITE_P(Ethernet, EthernetBadNetworkTest,
                         ::testing::Combine(::testing::ValuesIn(Networks()),
                                            ::testing::Values(Pacing::kExact, Pacing::kFast),
                                            ::testing::Range(std::uint32_t{1}, kSeeds + 1)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) +
                                  (std::get<1>(param_info.param) == Pacing::kFast ? "Fast"
                                                                                  : "Exact") +
                                  "Seed" + std::to_string(std::get<2>(param_info.param));
                         });

}  // namespace
}  // namespace orvo::test
