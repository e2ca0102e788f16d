#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace orvo {

// Error codes of the socket layer, numbered as the Windows socket layer
// numbers them, since the session shows them in its boxes.
inline constexpr int kSocketWouldBlock = 10035;
inline constexpr int kSocketNotInitialised = 10093;
inline constexpr int kSocketNotConnected = 10057;
inline constexpr int kSocketInvalid = 10038;
inline constexpr int kSocketAddressInvalid = 10049;
inline constexpr int kSocketRefused = 10061;

enum class SocketType { kDatagram, kStream };
enum class ConnectResult { kConnected, kPending, kFailed };

// What a socket tells its owner. The layer delivers every notification on the
// engine loop, one at a time, never from inside a call of the owner, and
// never after the socket was closed.
struct SocketNotifications {
  std::function<void()> receive;  // data (or a datagram, or an error) waits
  std::function<void()> send;     // the socket may send (again)
  std::function<void()> connect;  // a pending connection came up
  std::function<void()> close;    // the peer closed the connection
};

// The asynchronous sockets the Ethernet path is built on, in the project's
// own words. Backends: Asio (ethernet/asio) and simulated sockets on the
// virtual clock (sim/ethernet).
class SocketLayer {
 public:
  using Handle = int;
  static constexpr Handle kInvalidHandle = -1;

  virtual ~SocketLayer() = default;

  // Starts the layer; false when sockets cannot be used at all.
  virtual bool Startup() = 0;
  // A socket bound to `port` (0: any port) on any local address. A datagram
  // socket gets its first send notification at once; a stream socket once
  // it is connected. kInvalidHandle on failure (see LastError).
  virtual Handle Create(SocketType type, std::uint16_t port, SocketNotifications notify) = 0;
  virtual bool SetBroadcast(Handle socket, bool on) = 0;
  // Receives the datagrams of a multicast group on this socket.
  virtual bool JoinGroup(Handle socket, std::string_view group) = 0;
  // Bytes sent, or -1 (see LastError).
  virtual long SendTo(Handle socket, std::span<const std::uint8_t> bytes, std::string_view address,
                      std::uint16_t port) = 0;
  virtual long Send(Handle socket, std::span<const std::uint8_t> bytes) = 0;
  virtual ConnectResult Connect(Handle socket, std::string_view address, std::uint16_t port) = 0;
  // Takes one waiting datagram (cut to the buffer) or the waiting stream
  // bytes that fit, with the sender's dotted address. 0 for an empty
  // datagram, -1 with kSocketWouldBlock when nothing waits.
  virtual long ReceiveFrom(Handle socket, std::span<std::uint8_t> buffer, std::string& from) = 0;
  virtual void Close(Handle socket) = 0;
  // The error code of the last call that failed.
  virtual int LastError() const = 0;
};

}  // namespace orvo
