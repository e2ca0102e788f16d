// orvo-sim ethernet: the simulated Ethernet unit on real sockets (Asio).
#include <asio.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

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
        network_(options.network),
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

  // What the bad network did over the run (nothing without one).
  void WriteReport() const {
    if (options_.network.percent > 0) std::cout << network_.Summary() << std::endl;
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

  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  // A datagram the bad network holds back until the unit's next one has gone.
  struct Held {
    int id;
    udp::socket* socket;
    udp::endpoint to;
    Bytes bytes;
  };

  // Sends `reply` to `to` from `socket` after its delay; a bad network drops,
  // duplicates, delays or reorders it on the way. Only what goes on the line
  // is counted as a frame.
  void SendLater(udp::socket& socket, udp::endpoint to, EthernetReply reply) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(reply.bytes));
    const std::optional<SentFault> fault =
        options_.network.percent > 0 ? network_.NextSent() : std::nullopt;
    if (!fault) {
      SendAt(socket, to, bytes, reply.delay);
      return;
    }
    switch (fault->kind) {
      case DatagramFaultKind::kDrop:
        break;
      case DatagramFaultKind::kDuplicate:
        SendAt(socket, to, bytes, reply.delay);
        SendAt(socket, to, bytes, reply.delay + fault->delay);
        break;
      case DatagramFaultKind::kLate:
        SendAt(socket, to, bytes, reply.delay + fault->delay);
        break;
      case DatagramFaultKind::kReorder: {
        const int id = next_held_++;
        CountFrame(bytes->size(), false);
        After(reply.delay, [this, id, socket = &socket, to, bytes] {
          held_.push_back(Held{id, socket, to, bytes});
        });
        // Nothing sent after it within the delay: it goes out alone.
        After(reply.delay + fault->delay, [this, id] { ReleaseHeld(id); });
        break;
      }
    }
  }

  void SendAt(udp::socket& socket, udp::endpoint to, Bytes bytes, Duration delay) {
    CountFrame(bytes->size(), false);
    After(delay, [this, socket = &socket, to, bytes] {
      std::error_code send_ec;
      socket->send_to(asio::buffer(*bytes), to, 0, send_ec);
      // What was held back for the unit's next datagram goes after it.
      ReleaseHeld(std::nullopt);
    });
  }

  // Sends the held datagram `id`, or every held one.
  void ReleaseHeld(std::optional<int> id) {
    std::vector<Held> released;
    std::erase_if(held_, [&](Held& held) {
      if (id && held.id != *id) return false;
      released.push_back(std::move(held));
      return true;
    });
    for (const Held& held : released) {
      std::error_code send_ec;
      held.socket->send_to(asio::buffer(*held.bytes), held.to, 0, send_ec);
    }
  }

  // Runs `work` on the loop after `delay`, unless the loop stops first.
  void After(Duration delay, std::function<void()> work) {
    auto timer = std::make_shared<asio::steady_timer>(
        io_, std::chrono::duration_cast<asio::steady_timer::duration>(delay));
    timer->async_wait([timer, work = std::move(work)](const std::error_code& ec) {
      if (!ec) work();
    });
  }

  // Whether a bad network loses the datagram just received (it was on the
  // line all the same).
  bool LoseReceived() { return options_.network.percent > 0 && network_.LoseReceived(); }

  void ReceiveDiscovery() {
    discovery_.async_receive_from(asio::buffer(discovery_space_), discovery_from_,
                                  [this](const std::error_code& ec, std::size_t n) {
                                    if (ec) return;
                                    CountFrame(n, false);
                                    if (LoseReceived()) {
                                      ReceiveDiscovery();
                                      return;
                                    }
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
          if (LoseReceived()) {
            ReceiveMessages();
            return;
          }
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
              // A bad network may still hold the reset's reply back.
              const Duration linger = options_.network.percent > 0
                                          ? kOnceLinger + options_.network.max_delay
                                          : Duration(kOnceLinger);
              auto timer = std::make_shared<asio::steady_timer>(
                  io_, std::chrono::duration_cast<asio::steady_timer::duration>(linger));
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
  RandomDatagramFaults network_;
  std::vector<Held> held_;
  int next_held_ = 1;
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
  host.WriteReport();
  return 0;
}

}  // namespace orvo::sim
