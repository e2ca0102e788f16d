// The three sockets, their records and their notification handling.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/engine_loop.h"
#include "ethernet/ethernet_sockets.h"
#include "sim/ethernet/sim_socket_layer.h"

namespace orvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Reply(std::uint8_t type, std::uint16_t seq, std::uint16_t unit, std::uint16_t status = 0) {
  return {
      0x5A, 0xA5, 0, 0, static_cast<std::uint8_t>(seq >> 8),    static_cast<std::uint8_t>(seq),
      type, 0,    0, 0, static_cast<std::uint8_t>(unit >> 8),   static_cast<std::uint8_t>(unit),
      10,   0,    0, 9, static_cast<std::uint8_t>(status >> 8), static_cast<std::uint8_t>(status),
      1};
}

TEST(UnitMessage, LayoutIsBigEndianWithPayloadOnlyForData) {
  const Bytes payload = {1, 2, 3};
  const auto scan = BuildUnitMessage(kMsgScan, 0, 0x0102, payload);
  EXPECT_EQ(Bytes(scan.span().begin(), scan.span().end()), (Bytes{0x5A, 0xA5, 0, 0, 1, 2, 0}));
  const auto data = BuildUnitMessage(kMsgData, 0xBEEF, 7, payload);
  EXPECT_EQ(Bytes(data.span().begin(), data.span().end()),
            (Bytes{0x5A, 0xA5, 0xBE, 0xEF, 0, 7, 4, 1, 2, 3}));
  const Bytes long_payload(40, 0xAA);
  EXPECT_EQ(BuildUnitMessage(kMsgData, 1, 1, long_payload).size(), 31u);
  EXPECT_EQ(kDiscoveryRequest.size(), 30u);
  EXPECT_EQ(kDiscoveryRequest[28], 0x00);
  EXPECT_EQ(kDiscoveryRequest[29], 0x0A);
}

// The sockets of one host on a simulated network, with a peer endpoint that
// sends datagrams and stream bytes to them.
class SocketsTest : public ::testing::Test {
 protected:
  SocketsTest() {
    auto box = [this](std::string_view text) { boxes.emplace_back(text); };
    unit.Attach(&layer, &clock, box);
    discovery.Attach(&layer, &clock, box);
    tcp.Attach(&layer, &clock, box);
    peer = network.OpenUdp("10.0.0.2", kUnitMessagePort, [this](const sim::SimDatagram& d) {
      last_from = d.from;
      last_port = d.from_port;
      received.push_back(d.bytes);
    });
    network.JoinGroup(peer, std::string(kUnitGroupAddress));
  }
  void Settle() {
    loop.RunUntil([] { return false; }, std::chrono::milliseconds(100));
  }
  void ReplyToUnitSocket(const Bytes& bytes) {
    network.SendDatagram(peer, last_from, last_port, bytes);
    Settle();
  }

  StopSignal stop;
  VirtualClock clock;
  EngineLoop loop{clock, stop};
  sim::SimNetwork network{clock};
  sim::SimSocketLayer layer{network, loop, "10.0.0.1"};
  std::vector<std::string> boxes;
  BK450UDPConnect unit;
  CUDPReceive discovery;
  CK450TCPConnect tcp;
  int peer = 0;
  std::string last_from;
  std::uint16_t last_port = 0;
  std::vector<Bytes> received;
};

TEST_F(SocketsTest, ScanRepliesBuildTheUnitTable) {
  ASSERT_TRUE(unit.CreateAtStartup());
  Settle();
  ASSERT_TRUE(unit.SendMessage(kMsgScan));
  Settle();
  ASSERT_EQ(received.size(), 1u);
  for (int i = 0; i < 6; ++i) ReplyToUnitSocket(Reply(kMsgScan, 0, 0x1111));
  EXPECT_EQ(unit.m_nUnits, 1);  // one unit answering six scans is listed once
  ReplyToUnitSocket(Reply(kMsgScan, 0, 0x2222));
  EXPECT_EQ(unit.m_nUnits, 2);
  EXPECT_EQ(unit.m_bNewUnit, 1);
  // Once a target is captured every scan reply is appended, up to 16.
  unit.m_nTargetId = 0x1111;
  for (int i = 0; i < 20; ++i) ReplyToUnitSocket(Reply(kMsgScan, 0, 0x1111));
  EXPECT_EQ(unit.m_nUnits, 16);
}

TEST_F(SocketsTest, ReplyFlagsByType) {
  ASSERT_TRUE(unit.CreateAtStartup());
  Settle();
  unit.m_nTargetId = 0x1111;
  struct Case {
    std::uint8_t type;
    std::uint16_t status;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {kMsgCapture, 0, kReplyCaptured}, {kMsgErase, 0, kReplyErased},
      {kMsgData, 0x0100, kReplyData},   {kMsgData, 0x0200, kReplyData | kReplyDataError},
      {kMsgReset, 0, kReplyReset},
  };
  for (const Case& c : cases) {
    unit.m_nReplyFlags = 0;
    ASSERT_TRUE(unit.SendMessage(c.type));
    Settle();
    ReplyToUnitSocket(Reply(c.type, static_cast<std::uint16_t>(unit.m_nSeq - 1), 0x1111, c.status));
    EXPECT_EQ(unit.m_nReplyFlags, c.flags) << int{c.type};
  }
}

// A reply counts only when it answers the message in flight: its type, its
// sequence number and the captured unit. Anything else is passed over.
TEST_F(SocketsTest, RepliesThatAnswerAnotherMessageAreIgnored) {
  ASSERT_TRUE(unit.CreateAtStartup());
  Settle();
  unit.m_nTargetId = 0x1111;
  struct Case {
    const char* name;
    std::uint8_t sent;
    std::uint8_t reply_type;
    int seq_offset;  // from the sequence number of the message sent
    std::uint16_t unit_id;
  };
  const Case cases[] = {
      {"data reply to the message before", kMsgData, kMsgData, -1, 0x1111},
      {"data reply to a message not yet sent", kMsgData, kMsgData, 1, 0x1111},
      {"data reply from another unit", kMsgData, kMsgData, 0, 0x2222},
      {"erase reply while data is in flight", kMsgData, kMsgErase, 0, 0x1111},
      {"capture reply to the message before", kMsgCapture, kMsgCapture, -1, 0x1111},
      {"erase reply to the message before", kMsgErase, kMsgErase, -1, 0x1111},
      {"reset reply to the message before", kMsgReset, kMsgReset, -1, 0x1111},
      {"reset reply while data is in flight", kMsgData, kMsgReset, 0, 0x1111},
  };
  for (const Case& c : cases) {
    unit.m_nReplyFlags = 0;
    ASSERT_TRUE(unit.SendMessage(c.sent));
    Settle();
    const auto seq = static_cast<std::uint16_t>(unit.m_nSeq - 1 + c.seq_offset);
    ReplyToUnitSocket(Reply(c.reply_type, seq, c.unit_id, 0x0200));
    EXPECT_EQ(unit.m_nReplyFlags, 0) << c.name;
    EXPECT_EQ(unit.m_abReceive[6], c.reply_type) << c.name;  // it was received
  }
  // The sequence number matches across the wrap from 0xFFFF to 0.
  unit.m_nSeq = 0xFFFF;
  unit.m_nReplyFlags = 0;
  ASSERT_TRUE(unit.SendMessage(kMsgData));
  Settle();
  ReplyToUnitSocket(Reply(kMsgData, 0xFFFF, 0x1111));
  EXPECT_EQ(unit.m_nReplyFlags, kReplyData);
}

TEST_F(SocketsTest, ReceivedDatagramsAreBounded) {
  ASSERT_TRUE(unit.CreateAtStartup());
  Settle();
  unit.SendMessage(kMsgScan);
  Settle();
  const std::uint16_t flags = unit.m_nReplyFlags;
  ReplyToUnitSocket({0x12, 0x34, 0, 0, 0, 0, 3});  // no magic: only the receive area changes
  EXPECT_EQ(unit.m_abReceive.size(), 7u);
  EXPECT_EQ(unit.m_nReplyFlags, flags);
  EXPECT_EQ(unit.m_nUnits, 0);
  Bytes big = Reply(kMsgCapture, 0, 1);
  big.resize(300, 0xEE);
  ReplyToUnitSocket(big);
  EXPECT_EQ(unit.m_abReceive.size(), kUnitReplyKept);
  // A reply that ends after its magic reads as zeros beyond its end.
  ReplyToUnitSocket({0x5A, 0xA5});
  EXPECT_EQ(unit.m_abReceive.size(), 2u);
  EXPECT_EQ(ReplyUnitId(unit.m_abReceive), 0);
}

TEST_F(SocketsTest, EmptyDatagramClosesTheSocket) {
  ASSERT_TRUE(unit.CreateAtStartup());
  Settle();
  unit.SendMessage(kMsgScan);
  Settle();
  ReplyToUnitSocket({});
  EXPECT_FALSE(unit.IsOpen());
}

TEST_F(SocketsTest, FailedSendBlocksUntilTheNextSendNotification) {
  ASSERT_TRUE(unit.CreateAtStartup());
  EXPECT_FALSE(unit.SendMessage(kMsgScan));  // no send notification yet
  Settle();
  layer.FailNextSends(1);
  EXPECT_FALSE(unit.SendMessage(kMsgScan));
  EXPECT_EQ(boxes.back(), "Server Socket failed to send: 10055");
  EXPECT_FALSE(unit.SendMessage(kMsgScan));  // m_bCanSend stays 0
  Settle();
  EXPECT_TRUE(unit.SendMessage(kMsgScan));
}

TEST_F(SocketsTest, SequenceWrapsAfterFFFF) {
  unit.m_nSeq = 0xFFFF;
  unit.BuildMessage(kMsgScan);
  EXPECT_EQ(unit.m_nSeq, 0);
  EXPECT_EQ(unit.m_abSend[4], 0xFF);
  EXPECT_EQ(unit.m_abSend[5], 0xFF);
  unit.m_nTargetId = 0x0A0B;
  unit.SetPayload(Bytes{9, 8});
  EXPECT_EQ(unit.BuildMessage(kMsgData), 9u);
  EXPECT_EQ(unit.m_abSend[2], 0x0A);
  unit.BuildMessage(kMsgScan);
  EXPECT_EQ(unit.m_abSend[2], 0);  // a scan carries unit ID 0
}

TEST_F(SocketsTest, ScanSendsEveryHalfSecondForItsDuration) {
  ASSERT_TRUE(unit.CreateAtStartup());
  Settle();
  unit.m_nScanState = kScanStart;
  unit.m_nScanMs = 3000;
  bool finished = false;
  for (int tick = 0; tick < 200 && !finished; ++tick) {
    finished = unit.ScanStep();
    loop.RunUntil([] { return false; }, std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(received.size(), 6u);
  EXPECT_EQ(unit.m_nScanState, kScanWait);
}

TEST_F(SocketsTest, DiscoveryRepliesKeepSixtyBytesAddressAndName) {
  int responder = network.OpenUdp("10.0.0.3", kDiscoveryPort, [&](const sim::SimDatagram& d) {
    Bytes reply(80, '.');
    const std::string text = "HEAD1 K450\r\n00-11-22-33-44-55\r\n";
    std::copy(text.begin(), text.end(), reply.begin());
    network.SendDatagram(responder, d.from, d.from_port, reply);
    network.SendDatagram(responder, d.from, d.from_port, Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'N'});
  });
  discovery.CreateBroadcast();
  Settle();
  ASSERT_TRUE(discovery.SendData(kDiscoveryRequest));
  Settle();
  ASSERT_EQ(discovery.m_nReplies, 2);
  EXPECT_EQ(discovery.m_aReplies[0].size(), kDiscoveryReplyKept);
  EXPECT_EQ(discovery.m_astrAddress[0], "10.0.0.3");
  EXPECT_EQ(discovery.m_aszName[0].view(), "K450");
  EXPECT_EQ(discovery.m_aszName[1].view(), "N");  // a short reply gives what it has
  discovery.m_nReplies = CUDPReceive::kMaxReplies;
  discovery.SendData(kDiscoveryRequest);
  Settle();
  EXPECT_EQ(discovery.m_nReplies, CUDPReceive::kMaxReplies);  // the 101st is ignored
}

TEST_F(SocketsTest, PasswordRepliesSetTheStateBits) {
  std::vector<Bytes> replies;
  int connection = 0;
  network.Listen("10.0.0.2", kCommandPort, [&](int id) {
    connection = id;
    return sim::SimNetwork::StreamEnd{};
  });
  tcp.m_strAddress = "10.0.0.2";
  tcp.m_nPort = kCommandPort;
  EXPECT_FALSE(tcp.ConnectToUnit());  // pending
  Settle();
  EXPECT_EQ(tcp.m_bConnected, 1);
  auto answer = [&](std::string text, std::uint8_t state) {
    tcp.m_nPwState = state;
    network.SendStream(connection, false, Bytes(text.begin(), text.end()));
    Settle();
    return tcp.m_nPwState;
  };
  EXPECT_EQ(answer("pw=1\r\n", kPwWaiting), kPwReplySeen | kPwAccepted);
  EXPECT_EQ(answer("pw=0\r\n", kPwWaiting), kPwReplySeen);
  EXPECT_EQ(answer("pw=1\r\n", 0), 0);  // not waiting: no change
  EXPECT_EQ(answer("xx=1\r\n", kPwWaiting), kPwWaiting);
  EXPECT_EQ(answer("pw=1", kPwWaiting | kPwSecondTry), kPwSecondTry | kPwReplySeen | kPwAccepted);
  network.CloseStream(connection, false);
  Settle();
  EXPECT_EQ(tcp.m_bConnected, 0);
  EXPECT_FALSE(tcp.IsOpen());
}

}  // namespace
}  // namespace orvo
