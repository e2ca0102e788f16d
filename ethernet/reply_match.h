#pragma once

#include "ethernet/ethernet_sockets.h"

namespace orvo {

// Whether the reply in the socket's receive area answers the last message
// it built: the same type, that message's sequence number (reply sequence
// + 1 = m_nSeq, 16-bit) and the captured unit's ID.
bool AnswersLastMessage(const BK450UDPConnect& units);

}  // namespace orvo
