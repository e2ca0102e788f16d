#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_loop.h"
#include "ethernet/socket_inbox.h"
#include "ethernet/socket_layer.h"
#include "sim/ethernet/sim_network.h"

namespace orvo::sim {

// The sockets of one host on a SimNetwork, for the session on the virtual
// clock. Notifications are posted to the engine loop.
class SimSocketLayer final : public SocketLayer {
 public:
  SimSocketLayer(SimNetwork& network, EngineLoop& loop, std::string host);
  ~SimSocketLayer() override;

  bool Startup() override { return startup_ok_; }
  Handle Create(SocketType type, std::uint16_t port, SocketNotifications notify) override;
  bool SetBroadcast(Handle socket, bool on) override;
  bool JoinGroup(Handle socket, std::string_view group) override;
  long SendTo(Handle socket, std::span<const std::uint8_t> bytes, std::string_view address,
              std::uint16_t port) override;
  long Send(Handle socket, std::span<const std::uint8_t> bytes) override;
  ConnectResult Connect(Handle socket, std::string_view address, std::uint16_t port) override;
  long ReceiveFrom(Handle socket, std::span<std::uint8_t> buffer, std::string& from) override;
  void Close(Handle socket) override;
  int LastError() const override { return last_error_; }

  // Faults: the layer refuses to start; socket creation fails; the next
  // `count` sends fail with "no buffer space" (a send notification follows
  // each failure).
  void set_startup_ok(bool ok) { startup_ok_ = ok; }
  void set_create_fails(bool fails) { create_fails_ = fails; }
  void FailNextSends(int count) { failing_sends_ = count; }
  int open_sockets() const { return static_cast<int>(sockets_.size()); }

 private:
  struct Socket {
    SocketType type;
    SocketNotifications notify;
    int endpoint = 0;
    int connection = 0;
    bool broadcast = false;
    std::string peer;
    SocketInbox inbox;
  };

  void Announce(Handle handle, std::function<void()> SocketNotifications::*which);
  Socket* Find(Handle handle);
  bool SendFault(Handle handle);

  SimNetwork& network_;
  EngineLoop& loop_;
  std::string host_;
  std::map<Handle, std::unique_ptr<Socket>> sockets_;
  Handle next_handle_ = 1;
  int last_error_ = 0;
  bool startup_ok_ = true;
  bool create_fails_ = false;
  int failing_sends_ = 0;
  // Cleared when the layer goes, so that late network events do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvo::sim
