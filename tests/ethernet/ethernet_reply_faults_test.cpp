// Ethernet updates over a network that loses, repeats, delays and reorders
// datagrams: a run either succeeds with the unit's memory equal to the image
// or ends as a failure, never as a success over wrong memory.
#include <chrono>

#include "ethernet/unit_message.h"
#include "tests/ethernet/ethernet_fixture.h"

namespace orvo::test {
namespace {

using sim::DatagramFault;
using sim::DatagramFaultKind;
using std::chrono::seconds;

// 149 bytes: six full data messages and one of 5 bytes.
constexpr std::size_t kImageSize = 149;

DatagramFault Fault(DatagramFaultKind kind, const char* from, std::uint8_t type, int nth,
                    Duration max_hold = seconds(10)) {
  return DatagramFault{kind, from, nth, sim::UnitMessagesOfType(type), max_hold};
}
DatagramFault FromUnit(DatagramFaultKind kind, std::uint8_t type, int nth,
                       Duration max_hold = seconds(10)) {
  return Fault(kind, kUnitHost, type, nth, max_hold);
}
DatagramFault FromUpdater(DatagramFaultKind kind, std::uint8_t type, int nth,
                          Duration max_hold = seconds(10)) {
  return Fault(kind, kUpdaterHost, type, nth, max_hold);
}

struct ReplyFaultCase {
  const char* name;
  std::vector<DatagramFault> faults;
  Outcome outcome;
  std::string log_part;  // in the log when not empty
};

const std::vector<ReplyFaultCase>& Cases() {
  using K = DatagramFaultKind;
  static const std::vector<ReplyFaultCase> cases = {
      // A data message is lost and a late copy of the answer to the one
      // before arrives in its place: the copy must not count.
      {"LostDataMessageAndLateCopyOfThePreviousReply",
       {FromUnit(K::kDuplicate, kMsgData, 2), FromUpdater(K::kDrop, kMsgData, 3)},
       Outcome::kFailed,
       "Timeout error during programming!\r\nProgramming Error!\r\n"},
      {"LostDataMessage",
       {FromUpdater(K::kDrop, kMsgData, 3)},
       Outcome::kFailed,
       "Timeout error during programming!\r\n"},
      {"LostDataReply",
       {FromUnit(K::kDrop, kMsgData, 4)},
       Outcome::kFailed,
       "Timeout error during programming!\r\n"},
      {"DuplicatedDataReply", {FromUnit(K::kDuplicate, kMsgData, 2)}, Outcome::kSucceeded, ""},
      {"DuplicatedLastDataReply",
       {FromUnit(K::kDuplicate, kMsgData, 7)},
       Outcome::kSucceeded,
       "Update Complete!\r\n"},
      {"DuplicatedDataMessage", {FromUpdater(K::kDuplicate, kMsgData, 3)}, Outcome::kSucceeded, ""},
      {"DataReplyLaterThanTheTimeout",
       {FromUnit(K::kLate, kMsgData, 3)},
       Outcome::kFailed,
       "Timeout error during programming!\r\n"},
      {"DataReplyLateWithinTheTimeout",
       {FromUnit(K::kLate, kMsgData, 3, seconds(2))},
       Outcome::kSucceeded,
       ""},
      {"DataMessageHeldBehindTheNext",
       {FromUpdater(K::kReorder, kMsgData, 3, seconds(1))},
       Outcome::kSucceeded,
       ""},
      {"DataReplyHeldBehindTheNext",
       {FromUnit(K::kReorder, kMsgData, 5, seconds(1))},
       Outcome::kSucceeded,
       ""},
      {"ScanMessagesReordered", {FromUpdater(K::kReorder, kMsgScan, 2)}, Outcome::kSucceeded, ""},
      {"DuplicatedCaptureReply",
       {FromUnit(K::kDuplicate, kMsgCapture, 1)},
       Outcome::kSucceeded,
       ""},
      {"CaptureReplyLaterThanTheWait",
       {FromUnit(K::kLate, kMsgCapture, 1)},
       Outcome::kFailed,
       "Cannot Capture the target unit, check and retry again. \r\n"},
      {"DuplicatedEraseReply", {FromUnit(K::kDuplicate, kMsgErase, 1)}, Outcome::kSucceeded, ""},
      {"EraseReplyLateWithinTheWait",
       {FromUnit(K::kLate, kMsgErase, 1)},
       Outcome::kSucceeded,
       "Erase Finished\r\n"},
      {"LostEraseMessage",
       {FromUpdater(K::kDrop, kMsgErase, 1)},
       Outcome::kFailed,
       "Erase error. \r\n"},
      {"DuplicatedResetReply", {FromUnit(K::kDuplicate, kMsgReset, 1)}, Outcome::kSucceeded, ""},
      {"ResetReplyLateWithinTheWait",
       {FromUnit(K::kLate, kMsgReset, 1, seconds(3))},
       Outcome::kSucceeded,
       "Update Complete!\r\n"},
      {"LostResetReply", {FromUnit(K::kDrop, kMsgReset, 1)}, Outcome::kFailed, ""},
  };
  return cases;
}

class EthernetReplyFaultTest
    : public EthernetSessionTest,
      public ::testing::WithParamInterface<std::tuple<ReplyFaultCase, Pacing>> {};

TEST_P(EthernetReplyFaultTest, SucceedsOnlyWithTheImageWritten) {
  const ReplyFaultCase& c = std::get<0>(GetParam());
  dialog->m_options.pacing = std::get<1>(GetParam());
  const auto image = ImageBytes(kImageSize);
  WritePackageAndImage(image);
  sim::EthernetUnitConfig config;
  config.answers_discovery = false;
  config.in_bootloader = true;
  sim::EthernetUnit& unit = AddUnit(config);
  for (const auto& fault : c.faults) network.AddDatagramFault(fault);
  Init();
  Start();
  ASSERT_TRUE(RunToEnd());

  EXPECT_EQ(network.datagram_faults_hit(), static_cast<int>(c.faults.size()));
  EXPECT_EQ(dialog->outcome(), c.outcome) << view.log;
  if (dialog->outcome() == Outcome::kSucceeded) {
    EXPECT_EQ(unit.memory(), image) << view.log;
  } else {
    EXPECT_EQ(view.log.find("Update Complete!"), std::string::npos) << view.log;
  }
  if (!c.log_part.empty()) {
    EXPECT_NE(view.log.find(c.log_part), std::string::npos) << view.log;
  }
}

// Every case on both paces: reply-driven pacing keeps every reply check.
INSTANTIATE_TEST_SUITE_P(Ethernet, EthernetReplyFaultTest,
                         ::testing::Combine(::testing::ValuesIn(Cases()),
                                            ::testing::Values(Pacing::kExact, Pacing::kFast)),
                         [](const auto& param_info) {
                           return std::string(std::get<1>(param_info.param) == Pacing::kFast
                                                  ? "Fast"
                                                  : "") +
                                  std::get<0>(param_info.param).name;
                         });

}  // namespace
}  // namespace orvo::test
