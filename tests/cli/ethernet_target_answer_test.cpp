// The command line's answer to the Ethernet target dialog, on a session with
// two simulated units on the virtual clock: the single run and each unit's
// session of a multi-unit run answer through it.
#include <gtest/gtest.h>

#include "cli/ethernet_target.h"
#include "tests/ethernet/ethernet_fixture.h"

namespace orvo::test {
namespace {

struct AnswerCase {
  const char* target;
  int updated;  // index of the unit updated; -1: none, the dialog is stopped
  const char* refusal;
};

// The target dialog's entries, as the dialog watch is shown them.
DialogSnapshot TargetList(COrvoFirmwareUpdaterDlg& session) {
  DialogSnapshot snapshot;
  auto& dlg = session.m_eth.m_ethernetDlg;
  for (int i = 0; i < dlg.GetCount(); ++i) snapshot.entries.emplace_back(dlg.GetEntry(i));
  return snapshot;
}

class EthernetTargetAnswerTest : public EthernetSessionTest,
                                 public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EthernetTargetAnswerTest, ConfirmsTheNamedUnitOrStops) {
  const AnswerCase& c = GetParam();
  const auto image = ImageBytes(100);
  WritePackageAndImage(image);
  sim::EthernetUnitConfig first;
  first.name = "K451";
  first.unit_id = 0x2A11;
  sim::EthernetUnitConfig second;
  second.name = "K452";
  second.unit_id = 0x2A12;
  second.ip = {10, 77, 0, 3};
  std::vector<sim::EthernetUnit*> both = {&AddUnit(first, "10.77.0.2"),
                                          &AddUnit(second, "10.77.0.3")};
  std::vector<std::string> refusals;
  auto watch = AnswerEthernetTarget(
      c.target, [&refusals](const std::string& why) { refusals.push_back(why); }, loop, *dialog);
  Init();
  Start();
  ASSERT_TRUE(RunToChoice()) << view.log;
  const DialogSnapshot snapshot = TargetList(*dialog);
  ASSERT_EQ(snapshot.entries, (std::vector<std::string>{"K451", "K452", "NotInList"}));
  // Another dialog's snapshot is not answered; the target dialog's is, once.
  watch(DialogId::kComPort, snapshot);
  watch(DialogId::kEthernet, snapshot);
  watch(DialogId::kEthernet, snapshot);
  ASSERT_TRUE(RunToEnd());
  if (c.updated < 0) {
    EXPECT_EQ(dialog->outcome(), Outcome::kAborted) << view.log;
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find(c.refusal), std::string::npos) << refusals[0];
    EXPECT_TRUE(LogHas("Update Abort!")) << view.log;
  } else {
    EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << view.log;
    EXPECT_TRUE(refusals.empty());
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(both[static_cast<std::size_t>(i)]->memory() == image, i == c.updated) << i;
    // Only the chosen unit's application got the enable line.
    EXPECT_EQ(both[static_cast<std::size_t>(i)]->enable_attempts(), i == c.updated ? 1 : 0) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, EthernetTargetAnswerTest,
                         ::testing::Values(AnswerCase{"10.77.0.3", 1, ""},
                                           AnswerCase{"K451", 0, ""},
                                           AnswerCase{"", -1, "2 units answered"},
                                           AnswerCase{"K459", -1, "no unit named or at"}));

// A network that delivers the unit's discovery reply twice lists the unit
// twice, at one address: still one unit, to be updated, not refused as two.
class EthernetTargetRepeatedReplyTest : public EthernetSessionTest,
                                        public ::testing::WithParamInterface<const char*> {};

TEST_P(EthernetTargetRepeatedReplyTest, OneUnitListedTwiceIsStillOneUnit) {
  const auto image = ImageBytes(100);
  WritePackageAndImage(image);
  sim::EthernetUnit& unit = AddUnit({});
  // The unit's first datagram is its discovery reply; the copy follows.
  network.AddDatagramFault(
      {sim::DatagramFaultKind::kDuplicate, kUnitHost, 1, nullptr, std::chrono::milliseconds(100)});
  std::vector<std::string> refusals;
  auto watch = AnswerEthernetTarget(
      GetParam(), [&refusals](const std::string& why) { refusals.push_back(why); }, loop, *dialog);
  Init();
  Start();
  ASSERT_TRUE(RunToChoice()) << view.log;
  const DialogSnapshot snapshot = TargetList(*dialog);
  ASSERT_EQ(snapshot.entries, (std::vector<std::string>{"K450", "K450", "NotInList"}));
  watch(DialogId::kEthernet, snapshot);
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(refusals.empty()) << refusals.front();
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << view.log;
  EXPECT_EQ(unit.memory(), image);
  EXPECT_EQ(unit.enable_attempts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Targets, EthernetTargetRepeatedReplyTest,
                         ::testing::Values("K450", "10.77.0.2", ""));

}  // namespace
}  // namespace orvo::test
