#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/bounded_buffer.h"
#include "base/clock.h"
#include "base/fixed_text.h"
#include "ethernet/socket_layer.h"
#include "ethernet/unit_message.h"

namespace orvo {

// The session's stand-in of the class library's asynchronous socket: one
// socket of the layer, its notifications routed to the virtual handlers.
class CAsyncSocket {
 public:
  using BoxFn = std::function<void(std::string_view text)>;

  CAsyncSocket() = default;
  virtual ~CAsyncSocket();
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  void Attach(SocketLayer* layer, Clock* clock, BoxFn box);
  // Called after each notification has been handled (reply-driven pacing
  // steps the sequence on it).
  void SetEventHook(std::function<void()> hook) { m_eventHook = std::move(hook); }
  bool Create(SocketType type, std::uint16_t port = 0);
  void Close();
  bool IsOpen() const { return m_hSocket != SocketLayer::kInvalidHandle; }
  int LastError() const;

  virtual void OnReceive() {}
  virtual void OnSend() {}
  virtual void OnConnect() {}
  virtual void OnClose() {}
  virtual bool SendData(std::span<const std::uint8_t> bytes) = 0;

 protected:
  // The receive rule of all three sockets: one datagram or chunk into a
  // 4096-byte buffer. An error shows "Error occurred" and closes the socket,
  // nothing waiting is ignored, 0 bytes close the socket. Returns the bytes
  // received, or 0 when there is nothing to handle.
  std::size_t ReceiveChunk(std::string& from);
  // The send rule: refuse while m_bCanSend is 0, report failures except
  // would-block, clear m_bCanSend until the next send notification.
  bool SendRule(const std::function<long()>& send);
  void ShowBox(std::string_view text) const;
  void Notified();

  SocketLayer* m_pLayer = nullptr;
  Clock* m_pClock = nullptr;
  BoxFn m_box;
  std::function<void()> m_eventHook;
  SocketLayer::Handle m_hSocket = SocketLayer::kInvalidHandle;
  std::array<std::uint8_t, 4096> m_abChunk{};

 public:
  std::uint8_t m_bCanSend = 0;
};

// Discovery: broadcasts the request to UDP 30303 and keeps the replies.
class CUDPReceive : public CAsyncSocket {
 public:
  static constexpr std::size_t kMaxReplies = 100;

  bool CreateBroadcast();
  bool SendData(std::span<const std::uint8_t> bytes) override;
  void OnReceive() override;
  void OnSend() override { m_bCanSend = 1; }

  std::array<std::string, kMaxReplies> m_astrAddress;
  std::array<FixedText<5>, kMaxReplies> m_aszName;
  std::uint8_t m_nReplies = 0;
  std::array<DiscoveryReply, kMaxReplies> m_aReplies;
};

// The command connection to a unit's application (TCP 9761).
class CK450TCPConnect : public CAsyncSocket {
 public:
  static constexpr std::size_t kMaxCommand = 49;

  bool ConnectToUnit();
  bool SendData(std::span<const std::uint8_t> bytes) override;
  void OnReceive() override;
  void OnSend() override { m_bCanSend = 1; }
  void OnConnect() override { m_bConnected = 1; }
  void OnClose() override;

  std::uint8_t m_bConnected = 0;
  std::uint8_t m_nPwState = 0;
  BoundedBuffer<kMaxCommand + 2> m_abCommand;
  std::uint16_t m_nPort = 0;
  std::string m_strAddress;
};

// Unit messages to units in bootloader mode, on the multicast group.
class BK450UDPConnect : public CAsyncSocket {
 public:
  static constexpr std::size_t kMaxUnits = 16;

  // Creates the socket at start-up and sets m_bReady.
  bool CreateAtStartup();
  bool SendData(std::span<const std::uint8_t> bytes) override;
  void OnReceive() override;
  void OnSend() override { m_bCanSend = 1; }

  // Builds a message of `type` into the send buffer; returns its length.
  std::size_t BuildMessage(std::uint8_t type);
  // Builds a message of `type` and sends it; false when it was not sent.
  bool SendMessage(std::uint8_t type);
  void ParseReply();
  bool ScanStep();
  void SetPayload(std::span<const std::uint8_t> bytes);

  std::string m_strGroupAddr{kUnitGroupAddress};
  std::uint16_t m_nTargetId = 0;
  std::uint16_t m_nPort = kUnitMessagePort;
  std::uint16_t m_nSeq = 0;
  std::uint8_t m_bReady = 0;
  std::uint16_t m_nReplyFlags = 0;
  std::array<std::uint8_t, kMaxPayload> m_abPayload{};
  std::int32_t m_nPayloadLen = 0;
  UnitMessageBuffer m_abSend;
  std::uint8_t m_nSendFailures = 0;
  UnitEntry m_abReceive;
  std::array<UnitEntry, kMaxUnits> m_units;
  std::int8_t m_nUnits = 0;
  std::uint8_t m_nScanState = 0;
  std::uint32_t m_nScanStart = 0;
  std::uint32_t m_nLastSend = 0;
  std::uint8_t m_bNewUnit = 0;
  std::int16_t m_nScanMs = 0;
};

inline constexpr std::uint8_t kScanIdle = 0;
inline constexpr std::uint8_t kScanStart = 1;
inline constexpr std::uint8_t kScanSend = 2;
inline constexpr std::uint8_t kScanWait = 3;
inline constexpr std::uint32_t kScanResendMs = 500;

// Password states of CK450TCPConnect.
inline constexpr std::uint8_t kPwWaiting = 0x01;
inline constexpr std::uint8_t kPwSecondTry = 0x02;
inline constexpr std::uint8_t kPwAccepted = 0x40;
inline constexpr std::uint8_t kPwReplySeen = 0x80;

}  // namespace orvo
