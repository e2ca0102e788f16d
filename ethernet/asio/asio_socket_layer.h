#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "app/engine_loop.h"
#include "ethernet/socket_layer.h"

namespace orvo {

// Sockets on standalone Asio. The io_context runs on its own thread; every
// operation on a socket is carried out there (Asio sockets are not shared
// between threads) and each call waits for it at most a second. Received
// data is queued per socket and announced to the engine loop.
class AsioSocketLayer final : public SocketLayer {
 public:
  explicit AsioSocketLayer(EngineLoop& loop);
  ~AsioSocketLayer() override;
  AsioSocketLayer(const AsioSocketLayer&) = delete;
  AsioSocketLayer& operator=(const AsioSocketLayer&) = delete;

  bool Startup() override;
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

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int last_error_ = 0;
};

}  // namespace orvo
