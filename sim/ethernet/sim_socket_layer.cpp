#include "sim/ethernet/sim_socket_layer.h"

#include <algorithm>

namespace orvo::sim {
namespace {

constexpr int kNoBufferSpace = 10055;

}  // namespace

SimSocketLayer::SimSocketLayer(SimNetwork& network, EngineLoop& loop, std::string host)
    : network_(network), loop_(loop), host_(std::move(host)) {}

SimSocketLayer::~SimSocketLayer() {
  *alive_ = false;
  for (auto& [handle, socket] : sockets_) {
    if (socket->endpoint) network_.CloseUdp(socket->endpoint);
  }
}

void SimSocketLayer::Announce(Handle handle, std::function<void()> SocketNotifications::*which) {
  loop_.Post([this, alive = alive_, handle, which] {
    if (!*alive) return;
    Socket* socket = Find(handle);
    if (!socket || !(socket->notify.*which)) return;
    auto notify = socket->notify.*which;  // the handler may close the socket
    notify();
  });
}

SimSocketLayer::Socket* SimSocketLayer::Find(Handle handle) {
  auto it = sockets_.find(handle);
  return it == sockets_.end() ? nullptr : it->second.get();
}

SocketLayer::Handle SimSocketLayer::Create(SocketType type, std::uint16_t port,
                                           SocketNotifications notify) {
  if (create_fails_) {
    last_error_ = kNoBufferSpace;
    return kInvalidHandle;
  }
  const Handle handle = next_handle_++;
  auto socket = std::make_unique<Socket>();
  socket->type = type;
  socket->notify = std::move(notify);
  if (type == SocketType::kDatagram) {
    socket->endpoint =
        network_.OpenUdp(host_, port, [this, alive = alive_, handle](const SimDatagram& datagram) {
          if (!*alive) return;
          Socket* s = Find(handle);
          if (!s) return;
          s->inbox.push_back(ReceivedBytes{datagram.bytes, datagram.from});
          Announce(handle, &SocketNotifications::receive);
        });
    if (socket->endpoint == 0) {
      last_error_ = 10048;  // address in use
      return kInvalidHandle;
    }
  }
  sockets_[handle] = std::move(socket);
  if (type == SocketType::kDatagram) Announce(handle, &SocketNotifications::send);
  return handle;
}

bool SimSocketLayer::SetBroadcast(Handle handle, bool on) {
  Socket* socket = Find(handle);
  if (!socket || socket->type != SocketType::kDatagram) {
    last_error_ = kSocketInvalid;
    return false;
  }
  socket->broadcast = on;
  return true;
}

bool SimSocketLayer::JoinGroup(Handle handle, std::string_view group) {
  Socket* socket = Find(handle);
  if (!socket || socket->type != SocketType::kDatagram) {
    last_error_ = kSocketInvalid;
    return false;
  }
  network_.JoinGroup(socket->endpoint, std::string(group));
  return true;
}

bool SimSocketLayer::SendFault(Handle handle) {
  if (failing_sends_ <= 0) return false;
  --failing_sends_;
  last_error_ = kNoBufferSpace;
  Announce(handle, &SocketNotifications::send);
  return true;
}

long SimSocketLayer::SendTo(Handle handle, std::span<const std::uint8_t> bytes,
                            std::string_view address, std::uint16_t port) {
  Socket* socket = Find(handle);
  if (!socket || socket->type != SocketType::kDatagram) {
    last_error_ = kSocketInvalid;
    return -1;
  }
  if (address == "255.255.255.255" && !socket->broadcast) {
    last_error_ = 10013;  // permission denied, as without SO_BROADCAST
    return -1;
  }
  if (SendFault(handle)) return -1;
  if (!network_.SendDatagram(socket->endpoint, std::string(address), port,
                             std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) {
    last_error_ = kSocketAddressInvalid;
    return -1;
  }
  return static_cast<long>(bytes.size());
}

long SimSocketLayer::Send(Handle handle, std::span<const std::uint8_t> bytes) {
  Socket* socket = Find(handle);
  if (!socket || socket->type != SocketType::kStream || socket->connection == 0) {
    last_error_ = kSocketNotConnected;
    return -1;
  }
  if (SendFault(handle)) return -1;
  network_.SendStream(socket->connection, true,
                      std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return static_cast<long>(bytes.size());
}

ConnectResult SimSocketLayer::Connect(Handle handle, std::string_view address, std::uint16_t port) {
  Socket* socket = Find(handle);
  if (!socket || socket->type != SocketType::kStream) {
    last_error_ = kSocketInvalid;
    return ConnectResult::kFailed;
  }
  socket->peer = address;
  SimNetwork::StreamEnd client;
  client.data = [this, alive = alive_, handle](const std::vector<std::uint8_t>& bytes) {
    if (!*alive) return;
    Socket* s = Find(handle);
    if (!s) return;
    s->inbox.push_back(ReceivedBytes{bytes, s->peer});
    Announce(handle, &SocketNotifications::receive);
  };
  client.closed = [this, alive = alive_, handle] {
    if (!*alive) return;
    Socket* s = Find(handle);
    if (!s) return;
    s->connection = 0;
    Announce(handle, &SocketNotifications::close);
  };
  network_.Connect(std::string(address), port, client, [this, alive = alive_, handle](int id) {
    if (!*alive) return;
    Socket* s = Find(handle);
    if (!s || id == 0) return;  // refused: no notification, as the session expects none
    s->connection = id;
    Announce(handle, &SocketNotifications::connect);
    Announce(handle, &SocketNotifications::send);
  });
  last_error_ = kSocketWouldBlock;
  return ConnectResult::kPending;
}

long SimSocketLayer::ReceiveFrom(Handle handle, std::span<std::uint8_t> buffer, std::string& from) {
  Socket* socket = Find(handle);
  if (!socket) {
    last_error_ = kSocketInvalid;
    return -1;
  }
  const long n = TakeReceived(socket->inbox, socket->type, buffer, from);
  if (n < 0) last_error_ = kSocketWouldBlock;
  return n;
}

void SimSocketLayer::Close(Handle handle) {
  auto it = sockets_.find(handle);
  if (it == sockets_.end()) return;
  if (it->second->endpoint) network_.CloseUdp(it->second->endpoint);
  if (it->second->connection) network_.CloseStream(it->second->connection, true);
  sockets_.erase(it);
}

}  // namespace orvo::sim
