#include "ethernet/ethernet_sockets.h"

#include <algorithm>

#include "app/session_messages.h"
#include "base/format.h"
#include "ethernet/ethernet_messages.h"
#include "ethernet/reply_match.h"

namespace orvo {

// ---- CAsyncSocket ------------------------------------------------------------

CAsyncSocket::~CAsyncSocket() {
  Close();
}

void CAsyncSocket::Attach(SocketLayer* layer, Clock* clock, BoxFn box) {
  m_pLayer = layer;
  m_pClock = clock;
  m_box = std::move(box);
}

bool CAsyncSocket::Create(SocketType type, std::uint16_t port) {
  if (!m_pLayer) return false;
  Close();
  SocketNotifications notify;
  notify.receive = [this] {
    OnReceive();
    Notified();
  };
  notify.send = [this] {
    OnSend();
    Notified();
  };
  notify.connect = [this] {
    OnConnect();
    Notified();
  };
  notify.close = [this] {
    OnClose();
    Notified();
  };
  m_hSocket = m_pLayer->Create(type, port, std::move(notify));
  return IsOpen();
}

void CAsyncSocket::Notified() {
  if (m_eventHook) m_eventHook();
}

void CAsyncSocket::Close() {
  if (m_pLayer && IsOpen()) m_pLayer->Close(m_hSocket);
  m_hSocket = SocketLayer::kInvalidHandle;
  m_bCanSend = 0;  // a closed socket gets no more send notifications
}

int CAsyncSocket::LastError() const {
  return m_pLayer ? m_pLayer->LastError() : kSocketNotInitialised;
}

void CAsyncSocket::ShowBox(std::string_view text) const {
  if (m_box) m_box(text);
}

std::size_t CAsyncSocket::ReceiveChunk(std::string& from) {
  if (!m_pLayer || !IsOpen()) return 0;
  const long n = m_pLayer->ReceiveFrom(m_hSocket, m_abChunk, from);
  if (n < 0) {
    if (m_pLayer->LastError() != kSocketWouldBlock) {
      ShowBox(eth_msg::kSocketErrorOccurred);
      Close();
    }
    return 0;
  }
  if (n == 0) {
    Close();
    return 0;
  }
  return static_cast<std::size_t>(std::min<long>(n, static_cast<long>(m_abChunk.size())));
}

bool CAsyncSocket::SendRule(const std::function<long()>& send) {
  if (!m_bCanSend) return false;
  m_bCanSend = 0;
  if (m_pLayer && IsOpen() && send() >= 0) {
    m_bCanSend = 1;
    return true;
  }
  const int error = LastError();
  if (error != kSocketWouldBlock) ShowBox(Format(eth_msg::kServerSocketSendFailed, error));
  return false;
}

// ---- CUDPReceive ---------------------------------------------------------------

bool CUDPReceive::CreateBroadcast() {
  if (!Create(SocketType::kDatagram)) {
    ShowBox(Format(msg::kSendSocketCreateFailed, LastError()));
  } else {
    m_pLayer->SetBroadcast(m_hSocket, true);
  }
  return true;
}

bool CUDPReceive::SendData(std::span<const std::uint8_t> bytes) {
  return SendRule(
      [&] { return m_pLayer->SendTo(m_hSocket, bytes, kBroadcastAddress, kDiscoveryPort); });
}

void CUDPReceive::OnReceive() {
  std::string from;
  const std::size_t n = ReceiveChunk(from);
  if (n == 0 || m_nReplies >= kMaxReplies) return;
  const std::size_t slot = m_nReplies;
  m_aReplies[slot].clear();
  m_aReplies[slot].append(std::span(m_abChunk).first(n));
  m_astrAddress[slot] = from;
  std::string name;
  for (std::size_t i = 6; i < 10 && i < n; ++i) name.push_back(static_cast<char>(m_abChunk[i]));
  // The name entry holds four characters and a NUL; a NUL among them ends it.
  m_aszName[slot].assign(std::string_view(name.c_str()));
  ++m_nReplies;
}

// ---- CK450TCPConnect -------------------------------------------------------------

bool CK450TCPConnect::ConnectToUnit() {
  m_bConnected = 0;
  if (!Create(SocketType::kStream)) {
    ShowBox(Format(eth_msg::kSocketCreateFailed, LastError()));
    return m_bConnected != 0;
  }
  switch (m_pLayer->Connect(m_hSocket, m_strAddress, m_nPort)) {
    case ConnectResult::kConnected:
      m_bConnected = 1;
      break;
    case ConnectResult::kPending:
      break;
    case ConnectResult::kFailed:
      if (LastError() != kSocketWouldBlock) {
        ShowBox(Format(eth_msg::kSocketConnectFailed, LastError()));
      }
      break;
  }
  return m_bConnected != 0;
}

bool CK450TCPConnect::SendData(std::span<const std::uint8_t> bytes) {
  return SendRule([&] { return m_pLayer->Send(m_hSocket, bytes); });
}

void CK450TCPConnect::OnReceive() {
  std::string from;
  const std::size_t n = ReceiveChunk(from);
  if (n < 3 || !(m_nPwState & kPwWaiting)) return;
  if (m_abChunk[0] != 'p' || m_abChunk[1] != 'w' || m_abChunk[2] != '=') return;
  m_nPwState = static_cast<std::uint8_t>((m_nPwState & ~kPwWaiting) | kPwReplySeen);
  if (n > 3 && m_abChunk[3] == '1') {
    m_nPwState |= kPwAccepted;
  } else {
    m_nPwState = static_cast<std::uint8_t>(m_nPwState & ~kPwAccepted);
  }
}

void CK450TCPConnect::OnClose() {
  m_bConnected = 0;
  m_bCanSend = 0;
  Close();
}

// ---- BK450UDPConnect ---------------------------------------------------------------

bool BK450UDPConnect::CreateAtStartup() {
  const bool created = Create(SocketType::kDatagram);
  if (!created) {
    ShowBox(Format(msg::kSendSocketCreateFailed, LastError()));
  } else {
    m_pLayer->SetBroadcast(m_hSocket, true);
    m_bReady = 1;
  }
  return created;
}

bool BK450UDPConnect::SendData(std::span<const std::uint8_t> bytes) {
  return SendRule([&] { return m_pLayer->SendTo(m_hSocket, bytes, m_strGroupAddr, m_nPort); });
}

void BK450UDPConnect::SetPayload(std::span<const std::uint8_t> bytes) {
  m_nPayloadLen = static_cast<std::int32_t>(std::min(bytes.size(), m_abPayload.size()));
  std::copy_n(bytes.begin(), m_nPayloadLen, m_abPayload.begin());
}

std::size_t BK450UDPConnect::BuildMessage(std::uint8_t type) {
  const std::uint16_t unit = type == kMsgScan ? 0 : m_nTargetId;
  m_abSend = BuildUnitMessage(type, unit, m_nSeq,
                              std::span(m_abPayload)
                                  .first(static_cast<std::size_t>(
                                      std::clamp<std::int32_t>(m_nPayloadLen, 0, kMaxPayload))));
  m_nSeq = static_cast<std::uint16_t>(m_nSeq + 1);
  return m_abSend.size();
}

bool BK450UDPConnect::SendMessage(std::uint8_t type) {
  BuildMessage(type);
  return SendData(m_abSend.span());
}

void BK450UDPConnect::OnReceive() {
  std::string from;
  const std::size_t n = ReceiveChunk(from);
  if (n == 0) return;
  m_abReceive.clear();
  m_abReceive.append(std::span(m_abChunk).first(n));
  if (HasUnitMagic(m_abReceive)) ParseReply();
}

void BK450UDPConnect::ParseReply() {
  const std::uint8_t type = ReplyType(m_abReceive);
  if (type == kMsgScan) {
    // Every scan message may be answered, by every unit: no match is asked.
    if (m_nUnits >= static_cast<std::int8_t>(kMaxUnits)) return;
    if (m_nUnits > 0 && m_nTargetId == 0) {
      const std::uint16_t id = ReplyUnitId(m_abReceive);
      for (std::int8_t i = 0; i < m_nUnits; ++i) {
        if (ReplyUnitId(m_units[static_cast<std::size_t>(i)]) == id) return;
      }
    }
    m_units[static_cast<std::size_t>(m_nUnits)] = m_abReceive;
    ++m_nUnits;
    m_bNewUnit = 1;
    return;
  }
  // A stale, repeated or foreign reply says nothing about the message in
  // flight: taken as its answer, it would move the transfer on while the
  // unit missed a chunk.
  if (!AnswersLastMessage(*this)) return;
  switch (type) {
    case kMsgCapture:
      m_nReplyFlags |= kReplyCaptured;
      break;
    case kMsgData:
      m_nReplyFlags |= kReplyData;
      if (ReplyStatus(m_abReceive) & kStatusErrorBits) m_nReplyFlags |= kReplyDataError;
      break;
    case kMsgErase:
      m_nReplyFlags |= kReplyErased;
      break;
    case kMsgReset:
      m_nReplyFlags |= kReplyReset;
      break;
    default:
      break;
  }
}

bool BK450UDPConnect::ScanStep() {
  const std::uint32_t now = m_pClock ? m_pClock->NowMs() : 0;
  switch (m_nScanState) {
    case kScanStart:
      m_nScanStart = now;
      m_nScanState = kScanSend;
      return false;
    case kScanSend:
      if (!SendMessage(kMsgScan)) ++m_nSendFailures;
      m_nLastSend = now;
      m_nScanState = kScanWait;
      return false;
    case kScanWait:
      if (now - m_nLastSend >= kScanResendMs) {
        if (now - m_nScanStart >=
            static_cast<std::uint32_t>(std::max<std::int16_t>(m_nScanMs, 0))) {
          return true;
        }
        m_nScanState = kScanSend;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace orvo
