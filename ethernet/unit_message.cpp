/*
 * Serialises a unit message into a bounded buffer, high byte first: unit ID 0x1234 goes out as 12
 * 34.
 */
#include "ethernet/unit_message.h"

#include <algorithm>

namespace orvo {

UnitMessageBuffer BuildUnitMessage(std::uint8_t type, std::uint16_t unit_id, std::uint16_t seq,
                                   std::span<const std::uint8_t> payload) {
  UnitMessageBuffer message;
  message.push_back(kUnitMagic0);
  message.push_back(kUnitMagic1);
  message.push_back(static_cast<std::uint8_t>(unit_id >> 8));
  message.push_back(static_cast<std::uint8_t>(unit_id));
  message.push_back(static_cast<std::uint8_t>(seq >> 8));
  message.push_back(static_cast<std::uint8_t>(seq));
  message.push_back(type);
  // Other types ignore a payload; the cut keeps a data message within the buffer's 7 + 24 bytes.
  if (type == kMsgData) message.append(payload.first(std::min(payload.size(), kMaxPayload)));
  return message;
}

}  // namespace orvo
