#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "ethernet/socket_layer.h"

namespace orvo {

// What a socket has received and not yet handed out, oldest first.
struct ReceivedBytes {
  std::vector<std::uint8_t> bytes;
  std::string from;  // the sender's address
};
using SocketInbox = std::deque<ReceivedBytes>;

// Hands out the oldest entry as a receive call does: a datagram goes whole
// (what does not fit in `buffer` is lost), a stream keeps its rest for the
// next call. The byte count, or -1 when nothing is waiting.
long TakeReceived(SocketInbox& inbox, SocketType type, std::span<std::uint8_t> buffer,
                  std::string& from);

}  // namespace orvo
