/*
 * Matches a unit's reply to the last message built; the 16-bit cast lets sequence 65535 match an
 * m_nSeq of 0.
 */
#include "ethernet/reply_match.h"

namespace orvo {

bool AnswersLastMessage(const BK450UDPConnect& units) {
  const UnitEntry& reply = units.m_abReceive;
  return units.m_abSend.size() >= kUnitHeaderSize && ReplyType(reply) == units.m_abSend[6] &&
         static_cast<std::uint16_t>(ReplySeq(reply) + 1) == units.m_nSeq &&
         ReplyUnitId(reply) == units.m_nTargetId;
}

}  // namespace orvo
