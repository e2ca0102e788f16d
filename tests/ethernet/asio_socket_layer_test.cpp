// The Asio socket layer on the loopback interface (unicast only).
#include <gtest/gtest.h>

#include <asio.hpp>
#include <vector>
#ifndef _WIN32
#include <sys/socket.h>
#endif

#include "app/engine_loop.h"
#include "ethernet/asio/asio_socket_layer.h"

namespace orvo {
namespace {

constexpr Duration kLimit = std::chrono::seconds(5);

#ifdef _WIN32
// Winsock takes the receive time-out in milliseconds.
template <typename Socket>
void BoundReads(Socket& socket) {
  const DWORD timeout = 5000;
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO,
             reinterpret_cast<const char*>(&timeout), sizeof timeout);
}
#else
template <typename Socket>
void BoundReads(Socket& socket) {
  timeval timeout{5, 0};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}
#endif

class AsioLayerTest : public ::testing::Test {
 protected:
  StopSignal stop;
  RealClock clock{stop};
  EngineLoop loop{clock, stop};
  AsioSocketLayer layer{loop};
  asio::io_context io;
  std::vector<std::string> events;
};

TEST_F(AsioLayerTest, DatagramsBothWaysWithNotifications) {
  asio::ip::udp::socket peer(io,
                             asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  BoundReads(peer);
  SocketNotifications notify;
  notify.send = [&] { events.push_back("send"); };
  notify.receive = [&] { events.push_back("receive"); };
  ASSERT_TRUE(layer.Startup());
  const auto socket = layer.Create(SocketType::kDatagram, 0, notify);
  ASSERT_NE(socket, SocketLayer::kInvalidHandle);
  ASSERT_TRUE(loop.RunUntil([&] { return !events.empty(); }, kLimit));
  EXPECT_EQ(events.front(), "send");  // a datagram socket may send at once

  const std::vector<std::uint8_t> hello = {'h', 'i'};
  ASSERT_EQ(layer.SendTo(socket, hello, "127.0.0.1", peer.local_endpoint().port()), 2);
  std::array<std::uint8_t, 16> space{};
  asio::ip::udp::endpoint from;
  std::error_code ec;
  const std::size_t n = peer.receive_from(asio::buffer(space), from, 0, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(n, 2u);

  std::vector<std::uint8_t> reply(100, 0x5A);
  peer.send_to(asio::buffer(reply), from);
  peer.send_to(asio::buffer(reply, 0), from);  // an empty datagram
  ASSERT_TRUE(loop.RunUntil([&] { return events.size() >= 3; }, kLimit));
  std::array<std::uint8_t, 69> kept{};
  std::string sender;
  EXPECT_EQ(layer.ReceiveFrom(socket, kept, sender), 69);  // cut to the buffer
  EXPECT_EQ(sender, "127.0.0.1");
  EXPECT_EQ(layer.ReceiveFrom(socket, kept, sender), 0);
  EXPECT_EQ(layer.ReceiveFrom(socket, kept, sender), -1);
  EXPECT_EQ(layer.LastError(), kSocketWouldBlock);
  layer.Close(socket);
  EXPECT_EQ(layer.SendTo(socket, hello, "127.0.0.1", 9), -1);
}

TEST_F(AsioLayerTest, StreamConnectsSendsReceivesAndCloses) {
  asio::ip::tcp::acceptor acceptor(
      io, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  SocketNotifications notify;
  notify.connect = [&] { events.push_back("connect"); };
  notify.send = [&] { events.push_back("send"); };
  notify.receive = [&] { events.push_back("receive"); };
  notify.close = [&] { events.push_back("close"); };
  const auto socket = layer.Create(SocketType::kStream, 0, notify);
  ASSERT_NE(socket, SocketLayer::kInvalidHandle);
  EXPECT_EQ(layer.Connect(socket, "127.0.0.1", acceptor.local_endpoint().port()),
            ConnectResult::kPending);
  asio::ip::tcp::socket peer(io);
  acceptor.accept(peer);
  BoundReads(peer);
  ASSERT_TRUE(loop.RunUntil([&] { return events.size() >= 2; }, kLimit));
  EXPECT_EQ(events[0], "connect");
  EXPECT_EQ(events[1], "send");

  const std::string line = "PWD=1\r\n";
  ASSERT_EQ(layer.Send(socket,
                       std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())),
            static_cast<long>(line.size()));
  std::array<char, 16> space{};
  std::error_code ec;
  EXPECT_EQ(asio::read(peer, asio::buffer(space, line.size()), ec), line.size());
  asio::write(peer, asio::buffer(std::string("pw=1\r\n")));
  ASSERT_TRUE(loop.RunUntil([&] { return events.back() == "receive"; }, kLimit));
  std::array<std::uint8_t, 4096> got{};
  std::string from;
  EXPECT_EQ(layer.ReceiveFrom(socket, got, from), 6);
  EXPECT_EQ(got[0], 'p');
  peer.close();
  ASSERT_TRUE(loop.RunUntil([&] { return events.back() == "close"; }, kLimit));
  layer.Close(socket);
}

TEST_F(AsioLayerTest, BadAddressesFail) {
  SocketNotifications notify;
  notify.connect = [&] { events.push_back("connect"); };
  const auto socket = layer.Create(SocketType::kStream, 0, notify);
  EXPECT_EQ(layer.Connect(socket, "not an address", 9761), ConnectResult::kFailed);
  EXPECT_EQ(layer.LastError(), kSocketAddressInvalid);
  const auto datagram = layer.Create(SocketType::kDatagram, 0, {});
  const std::vector<std::uint8_t> hello = {1};
  EXPECT_EQ(layer.SendTo(datagram, hello, "300.1.1.1", 1), -1);
  EXPECT_FALSE(layer.JoinGroup(SocketLayer::kInvalidHandle, "230.10.10.11"));
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace orvo
