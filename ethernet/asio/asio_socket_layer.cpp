#include "ethernet/asio/asio_socket_layer.h"

#include <asio.hpp>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <vector>

#include "ethernet/socket_inbox.h"

namespace orvo {
namespace {

constexpr auto kIoCallLimit = std::chrono::seconds(1);
constexpr std::size_t kReceiveSpace = 65536;
constexpr int kSocketTimedOut = 10060;
// Received data waiting for the engine, per socket; more is dropped, as a
// full socket buffer would drop it.
constexpr std::size_t kInboxLimit = 1024;

int ErrorCode(const std::error_code& ec) {
  if (ec == asio::error::would_block || ec == asio::error::try_again) return kSocketWouldBlock;
  if (ec == asio::error::connection_refused) return kSocketRefused;
  if (ec == asio::error::not_connected) return kSocketNotConnected;
  if (ec == std::errc::address_not_available || ec == asio::error::invalid_argument) {
    return kSocketAddressInvalid;
  }
  return ec.value() != 0 ? ec.value() : kSocketInvalid;
}

// One socket. Lives as long as an operation on the io thread refers to it.
struct Socket {
  SocketType type;
  SocketNotifications notify;
  std::optional<asio::ip::udp::socket> udp;
  std::optional<asio::ip::tcp::socket> tcp;
  asio::ip::udp::endpoint sender;
  std::vector<std::uint8_t> space = std::vector<std::uint8_t>(kReceiveSpace);
  std::mutex inbox_mutex;
  SocketInbox inbox;
  bool closed = false;  // io thread only
};

template <typename R>
struct Result {
  R value{};
  int error = 0;
};

}  // namespace

struct AsioSocketLayer::Impl {
  explicit Impl(EngineLoop& engine) : loop(engine), work(asio::make_work_guard(io)) {
    thread = std::thread([this] { io.run(); });
  }
  ~Impl() {
    work.reset();
    io.stop();
    thread.join();
    // The io thread has ended: the sockets are ours to close.
    for (auto& [handle, socket] : sockets) CloseOnIo(*socket);
  }

  // Runs `fn` on the io thread and waits for its result, a bounded time.
  template <typename R, typename F>
  Result<R> OnIo(F fn, R failed) {
    auto task = std::make_shared<std::packaged_task<Result<R>()>>(std::move(fn));
    auto future = task->get_future();
    asio::post(io, [task] { (*task)(); });
    if (future.wait_for(kIoCallLimit) != std::future_status::ready) {
      return Result<R>{failed, kSocketTimedOut};
    }
    return future.get();
  }

  // Announces an event of a socket on the engine loop, unless the socket
  // has been closed by then.
  void Announce(SocketLayer::Handle handle, std::function<void()> SocketNotifications::*which) {
    loop.Post([this, handle, which] {
      auto it = sockets.find(handle);
      if (it == sockets.end()) return;
      auto socket = it->second;  // the handler may close it
      if (socket->notify.*which) (socket->notify.*which)();
    });
  }

  void Queue(SocketLayer::Handle handle, Socket& socket, std::size_t n, std::string from) {
    {
      std::lock_guard lock(socket.inbox_mutex);
      if (socket.inbox.size() >= kInboxLimit) return;
      socket.inbox.push_back(ReceivedBytes{
          std::vector<std::uint8_t>(socket.space.begin(),
                                    socket.space.begin() + static_cast<std::ptrdiff_t>(n)),
          std::move(from)});
    }
    Announce(handle, &SocketNotifications::receive);
  }

  void ReceiveDatagrams(SocketLayer::Handle handle, std::shared_ptr<Socket> socket) {
    socket->udp->async_receive_from(
        asio::buffer(socket->space), socket->sender,
        [this, handle, socket](const std::error_code& ec, std::size_t n) {
          if (socket->closed || ec == asio::error::operation_aborted) return;
          if (!ec) Queue(handle, *socket, n, socket->sender.address().to_string());
          ReceiveDatagrams(handle, socket);
        });
  }

  void ReceiveStream(SocketLayer::Handle handle, std::shared_ptr<Socket> socket) {
    socket->tcp->async_read_some(
        asio::buffer(socket->space),
        [this, handle, socket](const std::error_code& ec, std::size_t n) {
          if (socket->closed || ec == asio::error::operation_aborted) return;
          if (ec) {
            Announce(handle, &SocketNotifications::close);
            return;
          }
          std::error_code ignored;
          Queue(handle, *socket, n, socket->tcp->remote_endpoint(ignored).address().to_string());
          ReceiveStream(handle, socket);
        });
  }

  // After a send that would block: announce when the socket may send again.
  void AwaitWritable(SocketLayer::Handle handle, std::shared_ptr<Socket> socket) {
    auto done = [this, handle, socket](const std::error_code& ec) {
      if (!ec && !socket->closed) Announce(handle, &SocketNotifications::send);
    };
    if (socket->udp) {
      socket->udp->async_wait(asio::socket_base::wait_write, done);
    } else {
      socket->tcp->async_wait(asio::socket_base::wait_write, done);
    }
  }

  static void CloseOnIo(Socket& socket) {
    socket.closed = true;
    std::error_code ignored;
    if (socket.udp) socket.udp->close(ignored);
    if (socket.tcp) socket.tcp->close(ignored);
  }

  std::shared_ptr<Socket> Find(SocketLayer::Handle handle) {
    auto it = sockets.find(handle);
    return it == sockets.end() ? nullptr : it->second;
  }

  EngineLoop& loop;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;
  // Engine thread only: the open sockets by handle.
  std::map<SocketLayer::Handle, std::shared_ptr<Socket>> sockets;
  SocketLayer::Handle next_handle = 1;
};

AsioSocketLayer::AsioSocketLayer(EngineLoop& loop) : impl_(std::make_unique<Impl>(loop)) {}

AsioSocketLayer::~AsioSocketLayer() = default;

bool AsioSocketLayer::Startup() {
  return true;
}

SocketLayer::Handle AsioSocketLayer::Create(SocketType type, std::uint16_t port,
                                            SocketNotifications notify) {
  auto socket = std::make_shared<Socket>();
  socket->type = type;
  socket->notify = std::move(notify);
  const Handle handle = impl_->next_handle++;
  Impl* impl = impl_.get();
  auto result = impl_->OnIo<bool>(
      [impl, socket, port, handle]() -> Result<bool> {
        std::error_code ec;
        if (socket->type == SocketType::kDatagram) {
          socket->udp.emplace(impl->io);
          socket->udp->open(asio::ip::udp::v4(), ec);
          if (!ec && port != 0) socket->udp->set_option(asio::socket_base::reuse_address(true), ec);
          if (!ec) socket->udp->bind(asio::ip::udp::endpoint(asio::ip::udp::v4(), port), ec);
          if (!ec) socket->udp->non_blocking(true, ec);
          if (ec) return {false, ErrorCode(ec)};
          impl->ReceiveDatagrams(handle, socket);
          impl->Announce(handle, &SocketNotifications::send);
        } else {
          socket->tcp.emplace(impl->io);
          socket->tcp->open(asio::ip::tcp::v4(), ec);
          if (!ec && port != 0)
            socket->tcp->bind(asio::ip::tcp::endpoint(asio::ip::tcp::v4(), port), ec);
          if (ec) return {false, ErrorCode(ec)};
        }
        return {true, 0};
      },
      false);
  if (!result.value) {
    last_error_ = result.error;
    return kInvalidHandle;
  }
  impl_->sockets[handle] = socket;
  return handle;
}

bool AsioSocketLayer::SetBroadcast(Handle handle, bool on) {
  auto socket = impl_->Find(handle);
  if (!socket || !socket->udp) {
    last_error_ = kSocketInvalid;
    return false;
  }
  auto result = impl_->OnIo<bool>(
      [socket, on]() -> Result<bool> {
        std::error_code ec;
        socket->udp->set_option(asio::socket_base::broadcast(on), ec);
        return {!ec, ErrorCode(ec)};
      },
      false);
  if (!result.value) last_error_ = result.error;
  return result.value;
}

bool AsioSocketLayer::JoinGroup(Handle handle, std::string_view group) {
  auto socket = impl_->Find(handle);
  std::error_code ec;
  const auto address = asio::ip::make_address_v4(std::string(group), ec);
  if (!socket || !socket->udp || ec) {
    last_error_ = ec ? kSocketAddressInvalid : kSocketInvalid;
    return false;
  }
  auto result = impl_->OnIo<bool>(
      [socket, address]() -> Result<bool> {
        std::error_code join_ec;
        socket->udp->set_option(asio::ip::multicast::join_group(address), join_ec);
        return {!join_ec, ErrorCode(join_ec)};
      },
      false);
  if (!result.value) last_error_ = result.error;
  return result.value;
}

long AsioSocketLayer::SendTo(Handle handle, std::span<const std::uint8_t> bytes,
                             std::string_view address, std::uint16_t port) {
  auto socket = impl_->Find(handle);
  std::error_code ec;
  const auto to = asio::ip::make_address_v4(std::string(address), ec);
  if (!socket || !socket->udp || ec) {
    last_error_ = ec ? kSocketAddressInvalid : kSocketInvalid;
    return -1;
  }
  Impl* impl = impl_.get();
  auto result = impl_->OnIo<long>(
      [impl, handle, socket, data = std::vector<std::uint8_t>(bytes.begin(), bytes.end()), to,
       port]() -> Result<long> {
        std::error_code send_ec;
        const std::size_t n =
            socket->udp->send_to(asio::buffer(data), asio::ip::udp::endpoint(to, port), 0, send_ec);
        if (send_ec) {
          if (ErrorCode(send_ec) == kSocketWouldBlock) impl->AwaitWritable(handle, socket);
          return {-1, ErrorCode(send_ec)};
        }
        return {static_cast<long>(n), 0};
      },
      -1L);
  if (result.value < 0) last_error_ = result.error;
  return result.value;
}

long AsioSocketLayer::Send(Handle handle, std::span<const std::uint8_t> bytes) {
  auto socket = impl_->Find(handle);
  if (!socket || !socket->tcp) {
    last_error_ = kSocketInvalid;
    return -1;
  }
  Impl* impl = impl_.get();
  auto result = impl_->OnIo<long>(
      [impl, handle, socket,
       data = std::vector<std::uint8_t>(bytes.begin(), bytes.end())]() -> Result<long> {
        std::error_code ec;
        if (!socket->tcp->is_open()) return {-1, kSocketNotConnected};
        const std::size_t n = socket->tcp->write_some(asio::buffer(data), ec);
        if (ec) {
          if (ErrorCode(ec) == kSocketWouldBlock) impl->AwaitWritable(handle, socket);
          return {-1, ErrorCode(ec)};
        }
        return {static_cast<long>(n), 0};
      },
      -1L);
  if (result.value < 0) last_error_ = result.error;
  return result.value;
}

ConnectResult AsioSocketLayer::Connect(Handle handle, std::string_view address,
                                       std::uint16_t port) {
  auto socket = impl_->Find(handle);
  std::error_code ec;
  const auto to = asio::ip::make_address_v4(std::string(address), ec);
  if (!socket || !socket->tcp || ec) {
    last_error_ = ec ? kSocketAddressInvalid : kSocketInvalid;
    return ConnectResult::kFailed;
  }
  Impl* impl = impl_.get();
  impl_->OnIo<bool>(
      [impl, handle, socket, to, port]() -> Result<bool> {
        socket->tcp->async_connect(asio::ip::tcp::endpoint(to, port),
                                   [impl, handle, socket](const std::error_code& connect_ec) {
                                     if (socket->closed || connect_ec) return;
                                     std::error_code ignored;
                                     socket->tcp->non_blocking(true, ignored);
                                     impl->Announce(handle, &SocketNotifications::connect);
                                     impl->Announce(handle, &SocketNotifications::send);
                                     impl->ReceiveStream(handle, socket);
                                   });
        return {true, 0};
      },
      false);
  // As a non-blocking connect: the outcome comes as a notification.
  last_error_ = kSocketWouldBlock;
  return ConnectResult::kPending;
}

long AsioSocketLayer::ReceiveFrom(Handle handle, std::span<std::uint8_t> buffer,
                                  std::string& from) {
  auto socket = impl_->Find(handle);
  if (!socket) {
    last_error_ = kSocketInvalid;
    return -1;
  }
  std::lock_guard lock(socket->inbox_mutex);
  const long n = TakeReceived(socket->inbox, socket->type, buffer, from);
  if (n < 0) last_error_ = kSocketWouldBlock;
  return n;
}

void AsioSocketLayer::Close(Handle handle) {
  auto socket = impl_->Find(handle);
  if (!socket) return;
  impl_->sockets.erase(handle);
  asio::post(impl_->io, [socket] { Impl::CloseOnIo(*socket); });
}

}  // namespace orvo
