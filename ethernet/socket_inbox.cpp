/*
 * Drains a queue of received data one entry per call, so a stream read never joins two entries.
 */
#include "ethernet/socket_inbox.h"

#include <algorithm>

namespace orvo {

long TakeReceived(SocketInbox& inbox, SocketType type, std::span<std::uint8_t> buffer,
                  std::string& from) {
  if (inbox.empty()) return -1;
  ReceivedBytes& front = inbox.front();
  const std::size_t n = std::min(front.bytes.size(), buffer.size());
  std::copy_n(front.bytes.begin(), n, buffer.begin());
  from = front.from;
  // With 10 bytes waiting and room for 4, a stream keeps 6 at the front.
  if (type == SocketType::kStream && n < front.bytes.size()) {
    front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  } else {
    inbox.pop_front();
  }
  return static_cast<long>(n);
}

}  // namespace orvo
