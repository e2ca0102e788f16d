// orvo-sim ethernet: the simulated Ethernet unit on real sockets (Asio).
#include <asio.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>

#include "sim/tool/ethernet_host.h"

namespace orvo::sim {
namespace {

constexpr std::uint16_t kDiscoveryPort = 30303;
constexpr std::uint16_t kCommandPort = 9761;
constexpr std::uint16_t kUnitPort = 16388;
constexpr const char* kUnitGroup = "230.10.10.11";
constexpr auto kOnceLinger = std::chrono::milliseconds(300);

using asio::ip::tcp;
using asio::ip::udp;

class Host {
 public:
  Host(asio::io_context& io, const EthernetSimOptions& options)
      : io_(io),
        options_(options),
        unit_(options.unit),
        epoch_(std::chrono::steady_clock::now()),
        discovery_(io),
        messages_(io),
        acceptor_(io),
        signals_(io, SIGINT, SIGTERM) {}

  bool Start(std::string& error) {
    std::error_code ec;
    discovery_.open(udp::v4(), ec);
    if (!ec) discovery_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) discovery_.set_option(asio::socket_base::broadcast(true), ec);
    if (!ec) discovery_.bind(udp::endpoint(udp::v4(), kDiscoveryPort), ec);
    if (ec) return Fail(error, "UDP 30303", ec);
    messages_.open(udp::v4(), ec);
    if (!ec) messages_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) messages_.bind(udp::endpoint(udp::v4(), kUnitPort), ec);
    if (!ec) {
      messages_.set_option(
          asio::ip::multicast::join_group(asio::ip::make_address_v4(kUnitGroup),
                                          asio::ip::make_address_v4(options_.group_interface)),
          ec);
    }
    if (ec) return Fail(error, "UDP 16388 and its group", ec);
    acceptor_.open(tcp::v4(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(tcp::endpoint(tcp::v4(), kCommandPort), ec);
    if (!ec) acceptor_.listen(4, ec);
    if (ec) return Fail(error, "TCP 9761", ec);
    signals_.async_wait([this](const std::error_code&, int) { Stop(); });
    ReceiveDiscovery();
    ReceiveMessages();
    Accept();
    return true;
  }

  void WriteMemory() const {
    if (options_.memory_out.empty()) return;
    std::ofstream out(options_.memory_out, std::ios::binary | std::ios::trunc);
    const auto& memory = unit_.memory();
    out.write(reinterpret_cast<const char*>(memory.data()),
              static_cast<std::streamsize>(memory.size()));
  }

 private:
  static bool Fail(std::string& error, const char* what, const std::error_code& ec) {
    error = std::string("cannot open ") + what + ": " + ec.message();
    return false;
  }

  Duration Now() const { return std::chrono::steady_clock::now() - epoch_; }

  // Counts a datagram or stream segment of `payload` bytes as the frame that
  // carries it on an Ethernet line: preamble and gap (20), Ethernet header
  // and check (18), IPv4 (20) and UDP (8) or TCP (20) headers, at least 84.
  void CountFrame(std::size_t payload, bool stream) {
    constexpr std::size_t kFraming = 20 + 18 + 20;
    const std::size_t frame = kFraming + (stream ? 20 : 8) + payload;
    line_bytes_ += std::max<std::size_t>(frame, 84);
    ++frames_;
  }

  void Stop() {
    std::error_code ignored;
    discovery_.close(ignored);
    messages_.close(ignored);
    acceptor_.close(ignored);
    signals_.cancel(ignored);
    io_.stop();
  }

  // Sends `reply` to `to` from `socket` after its delay.
  void SendLater(udp::socket& socket, udp::endpoint to, EthernetReply reply) {
    auto timer = std::make_shared<asio::steady_timer>(io_, reply.delay);
    CountFrame(reply.bytes.size(), false);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(reply.bytes));
    timer->async_wait([&socket, to, timer, bytes](const std::error_code& ec) {
      if (ec) return;
      std::error_code send_ec;
      socket.send_to(asio::buffer(*bytes), to, 0, send_ec);
    });
  }

  void ReceiveDiscovery() {
    discovery_.async_receive_from(asio::buffer(discovery_space_), discovery_from_,
                                  [this](const std::error_code& ec, std::size_t n) {
                                    if (ec) return;
                                    CountFrame(n, false);
                                    auto reply =
                                        unit_.OnDiscovery(std::span(discovery_space_).first(n));
                                    if (reply) SendLater(discovery_, discovery_from_, *reply);
                                    ReceiveDiscovery();
                                  });
  }

  void ReceiveMessages() {
    messages_.async_receive_from(
        asio::buffer(message_space_), message_from_,
        [this](const std::error_code& ec, std::size_t n) {
          if (ec) return;
          CountFrame(n, false);
          const bool reset_before = unit_.reset();
          for (auto& reply : unit_.OnUnitMessage(std::span(message_space_).first(n), Now())) {
            SendLater(messages_, message_from_, std::move(reply));
          }
          if (!reset_before && unit_.reset()) {
            WriteMemory();
            std::cout << "reset" << std::endl;
            std::cout << "data messages ahead of their reply: " << unit_.data_ahead_of_reply()
                      << std::endl;
            // What the run needs at the least: these frames on the line, and
            // the unit's own time.
            std::cout << "wire: " << frames_ << " frames, " << line_bytes_ << " line bytes, "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(
                             unit_.modelled_work())
                             .count()
                      << " ms unit work" << std::endl;
            if (options_.once) {
              auto timer = std::make_shared<asio::steady_timer>(io_, kOnceLinger);
              timer->async_wait([this, timer](const std::error_code&) { Stop(); });
            }
          }
          ReceiveMessages();
        });
  }

  void Accept() {
    acceptor_.async_accept([this](const std::error_code& ec, tcp::socket socket) {
      if (ec) return;
      auto connection = std::make_shared<tcp::socket>(std::move(socket));
      ReadCommands(connection, std::make_shared<std::array<std::uint8_t, 512>>());
      Accept();
    });
  }

  void ReadCommands(std::shared_ptr<tcp::socket> connection,
                    std::shared_ptr<std::array<std::uint8_t, 512>> space) {
    connection->async_read_some(
        asio::buffer(*space), [this, connection, space](const std::error_code& ec, std::size_t n) {
          if (ec) return;
          CountFrame(n, true);
          auto reply = unit_.OnCommandBytes(std::span(*space).first(n), Now());
          if (!reply.empty()) {
            CountFrame(reply.size(), true);
            std::error_code write_ec;
            asio::write(*connection, asio::buffer(reply), write_ec);
          }
          ReadCommands(connection, space);
        });
  }

  asio::io_context& io_;
  const EthernetSimOptions& options_;
  EthernetUnit unit_;
  std::chrono::steady_clock::time_point epoch_;
  udp::socket discovery_;
  udp::socket messages_;
  tcp::acceptor acceptor_;
  asio::signal_set signals_;
  std::array<std::uint8_t, 2048> discovery_space_{};
  std::array<std::uint8_t, 2048> message_space_{};
  udp::endpoint discovery_from_;
  udp::endpoint message_from_;
  std::size_t line_bytes_ = 0;
  std::size_t frames_ = 0;
};

}  // namespace

int RunEthernetSim(const EthernetSimOptions& options) {
  asio::io_context io;
  Host host(io, options);
  std::string error;
  if (!host.Start(error)) {
    std::cerr << "orvo-sim: " << error << "\n";
    return 1;
  }
  std::cout << "listening" << std::endl;
  io.run();
  host.WriteMemory();
  return 0;
}

}  // namespace orvo::sim
