// How received bytes are handed out: datagrams whole, streams in pieces.
#include "ethernet/socket_inbox.h"

#include <gtest/gtest.h>

namespace orvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct TakeCase {
  const char* name;
  SocketType type;
  std::size_t buffer_size;
  long first_count;   // what the first call returns
  Bytes second;       // what a second call of the same size hands out
  long second_count;  // -1: nothing left
};

class TakeReceivedTest : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakeReceivedTest, HandsOutTheOldestEntry) {
  const TakeCase& c = GetParam();
  SocketInbox inbox;
  inbox.push_back({{1, 2, 3, 4, 5}, "10.0.0.2:6000"});
  inbox.push_back({{9}, "10.0.0.3:6000"});

  Bytes buffer(c.buffer_size, 0);
  std::string from;
  ASSERT_EQ(TakeReceived(inbox, c.type, buffer, from), c.first_count);
  EXPECT_EQ(from, "10.0.0.2:6000");
  const Bytes sent{1, 2, 3, 4, 5};
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.first_count),
            Bytes(sent.begin(), sent.begin() + c.first_count));

  Bytes again(c.buffer_size, 0);
  ASSERT_EQ(TakeReceived(inbox, c.type, again, from), c.second_count);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + c.second_count), c.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakeReceivedTest,
                         ::testing::Values(
                             // A datagram that does not fit loses its rest; the next one follows.
                             TakeCase{"DatagramCut", SocketType::kDatagram, 3, 3, {9}, 1},
                             TakeCase{"DatagramWhole", SocketType::kDatagram, 8, 5, {9}, 1},
                             // A stream keeps its rest for the next call.
                             TakeCase{"StreamRestKept", SocketType::kStream, 3, 3, {4, 5}, 2},
                             TakeCase{"StreamWhole", SocketType::kStream, 5, 5, {9}, 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TakeReceived, NothingWaitingGivesMinusOneAndLeavesTheSenderAlone) {
  SocketInbox inbox;
  std::uint8_t byte = 0;
  std::string from = "unchanged";
  EXPECT_EQ(TakeReceived(inbox, SocketType::kDatagram, {&byte, 1}, from), -1);
  EXPECT_EQ(from, "unchanged");
}

}  // namespace
}  // namespace orvo::test
