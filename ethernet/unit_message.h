#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/bounded_buffer.h"

namespace orvo {

// Ports and addresses of the Ethernet path.
inline constexpr std::uint16_t kDiscoveryPort = 30303;
inline constexpr std::uint16_t kCommandPort = 9761;
inline constexpr std::uint16_t kUnitMessagePort = 16388;
inline constexpr std::string_view kUnitGroupAddress = "230.10.10.11";
inline constexpr std::string_view kBroadcastAddress = "255.255.255.255";

// The discovery request: the text, a NUL and a line feed (30 bytes).
inline constexpr std::array<std::uint8_t, 30> kDiscoveryRequest = {
    'D', 'i', 's', 'c', 'o', 'v', 'e', 'r', 'y', ':', ' ', 'W', 'h', 'o',  ' ',
    'i', 's', ' ', 'o', 'u', 't', ' ', 't', 'h', 'e', 'r', 'e', '?', 0x00, 0x0A};

// Unit message types.
inline constexpr std::uint8_t kMsgScan = 0;
inline constexpr std::uint8_t kMsgCapture = 3;
inline constexpr std::uint8_t kMsgData = 4;
inline constexpr std::uint8_t kMsgErase = 7;
inline constexpr std::uint8_t kMsgReset = 9;

inline constexpr std::uint8_t kUnitMagic0 = 0x5A;
inline constexpr std::uint8_t kUnitMagic1 = 0xA5;
inline constexpr std::size_t kUnitHeaderSize = 7;
inline constexpr std::size_t kMaxPayload = 24;
inline constexpr std::size_t kUnitReplyKept = 69;
inline constexpr std::size_t kDiscoveryReplyKept = 60;

// Reply flags of BK450UDPConnect.
inline constexpr std::uint16_t kReplyCaptured = 0x0001;
inline constexpr std::uint16_t kReplyErased = 0x0002;
inline constexpr std::uint16_t kReplyData = 0x0010;
inline constexpr std::uint16_t kReplyDataError = 0x0020;
inline constexpr std::uint16_t kReplyReset = 0x0080;
// Status bits of a data reply that report an error.
inline constexpr std::uint16_t kStatusFrameLength = 0x0800;
inline constexpr std::uint16_t kStatusFrame = 0x0200;
inline constexpr std::uint16_t kStatusChecksum = 0x0040;
inline constexpr std::uint16_t kStatusMissingType4 = 0x0002;
inline constexpr std::uint16_t kStatusErrorBits =
    kStatusFrameLength | kStatusFrame | kStatusChecksum | kStatusMissingType4;

using UnitMessageBuffer = BoundedBuffer<kUnitHeaderSize + kMaxPayload>;
// A unit reply as kept: its first 69 bytes. Bytes a shorter reply lacks
// read as 0.
using UnitEntry = BoundedBuffer<kUnitReplyKept>;
using DiscoveryReply = BoundedBuffer<kDiscoveryReplyKept>;

// Builds a unit message: magic, unit ID, sequence, type, then (type 4 only)
// the payload, cut to 24 bytes. Big-endian fields.
UnitMessageBuffer BuildUnitMessage(std::uint8_t type, std::uint16_t unit_id, std::uint16_t seq,
                                   std::span<const std::uint8_t> payload = {});

// Fields of a unit reply (big-endian).
inline std::uint16_t Be16(const UnitEntry& reply, std::size_t at) {
  return static_cast<std::uint16_t>(reply[at] << 8 | reply[at + 1]);
}
inline bool HasUnitMagic(const UnitEntry& reply) {
  return reply.size() >= 2 && reply[0] == kUnitMagic0 && reply[1] == kUnitMagic1;
}
inline std::uint16_t ReplySeq(const UnitEntry& reply) {
  return Be16(reply, 4);
}
inline std::uint8_t ReplyType(const UnitEntry& reply) {
  return reply[6];
}
inline std::uint16_t ReplyUnitId(const UnitEntry& reply) {
  return Be16(reply, 10);
}
inline std::uint16_t ReplyStatus(const UnitEntry& reply) {
  return Be16(reply, 16);
}

}  // namespace orvo
