// Arbitrary datagrams as what the network hands the three sockets of the
// Ethernet path: discovery replies (kept with their name), the unit's reply
// messages (unit list, reply flags, status bits, sequence of a reset) and the
// application's password reply on the command connection. The input is a
// list of datagrams, each after a one-byte length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"
#include "ethernet/ethernet_sockets.h"
#include "ethernet/reply_match.h"
#include "fuzz/fuzz_require.h"

namespace {

using namespace orvo;
using fuzz::Require;

// Every socket of this layer receives the next datagram of the input.
class ReplayLayer final : public SocketLayer {
 public:
  explicit ReplayLayer(std::span<const std::uint8_t> input) : input_(input) {}
  bool Startup() override { return true; }
  Handle Create(SocketType, std::uint16_t, SocketNotifications) override { return next_++; }
  bool SetBroadcast(Handle, bool) override { return true; }
  bool JoinGroup(Handle, std::string_view) override { return true; }
  long SendTo(Handle, std::span<const std::uint8_t> bytes, std::string_view,
              std::uint16_t) override {
    return static_cast<long>(bytes.size());
  }
  long Send(Handle, std::span<const std::uint8_t> bytes) override {
    return static_cast<long>(bytes.size());
  }
  ConnectResult Connect(Handle, std::string_view, std::uint16_t) override {
    return ConnectResult::kConnected;
  }
  long ReceiveFrom(Handle, std::span<std::uint8_t> buffer, std::string& from) override {
    if (at_ >= input_.size()) {
      error_ = kSocketWouldBlock;
      return -1;
    }
    const std::size_t declared = input_[at_];
    ++at_;
    const std::size_t length = std::min(declared, input_.size() - at_);
    const std::size_t kept = std::min(length, buffer.size());
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(at_), kept, buffer.begin());
    at_ += length;
    from = "10.0.0." + std::to_string(at_ & 0xFF);
    return static_cast<long>(kept);
  }
  void Close(Handle) override {}
  int LastError() const override { return error_; }
  bool Done() const { return at_ >= input_.size(); }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t at_ = 0;
  Handle next_ = 1;
  int error_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReplayLayer layer({data, size});
  VirtualClock clock;
  CUDPReceive discovery;
  CK450TCPConnect command;
  BK450UDPConnect units;
  for (CAsyncSocket* socket : std::initializer_list<CAsyncSocket*>{&discovery, &command, &units}) {
    socket->Attach(&layer, &clock, nullptr);
  }
  discovery.CreateBroadcast();
  command.m_strAddress = "10.0.0.1";
  command.m_nPort = kCommandPort;
  command.ConnectToUnit();
  units.CreateAtStartup();
  // The unit list takes every scan reply while no target is chosen.
  units.m_nTargetId = static_cast<std::uint16_t>(size & 1);

  for (int turn = 0; !layer.Done(); ++turn) {
    switch (turn % 3) {
      case 0:
        discovery.OnReceive();
        break;
      case 1:
        command.m_nPwState |= kPwWaiting;
        command.OnReceive();
        break;
      default: {
        units.SendMessage(kMsgReset);
        const std::uint16_t before = units.m_nReplyFlags;
        units.OnReceive();
        // A flag is raised only by a reply to the message in flight.
        if (units.m_nReplyFlags != before) Require(AnswersLastMessage(units));
        break;
      }
    }
    // Reopen what a zero-length datagram closed.
    if (!discovery.IsOpen()) discovery.CreateBroadcast();
    if (!command.IsOpen()) command.ConnectToUnit();
    if (!units.IsOpen()) units.CreateAtStartup();
  }

  Require(discovery.m_nReplies <= CUDPReceive::kMaxReplies);
  for (std::size_t i = 0; i < discovery.m_nReplies; ++i) {
    Require(discovery.m_aszName[i].size() <= 4);
    Require(discovery.m_aReplies[i].size() <= kDiscoveryReplyKept);
  }
  Require(units.m_nUnits >= 0 &&
          units.m_nUnits <= static_cast<std::int8_t>(BK450UDPConnect::kMaxUnits));
  for (std::int8_t i = 0; i < units.m_nUnits; ++i) {
    const UnitEntry& entry = units.m_units[static_cast<std::size_t>(i)];
    Require(HasUnitMagic(entry) && ReplyType(entry) == kMsgScan);
    (void)ReplyUnitId(entry);
  }
  if (units.m_nReplyFlags & kReplyDataError) Require(units.m_nReplyFlags & kReplyData);
  return 0;
}
