#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace orvo {

inline constexpr int kFwProtocolTcp = 6;
inline constexpr int kFwProtocolUdp = 17;

// Bits of m_nFirewallFlags.
inline constexpr std::uint8_t kFwOff = 0x01;
inline constexpr std::uint8_t kFwExceptionsInPlace = 0x02;
inline constexpr std::uint8_t kFwDiscoveryOpen = 0x04;
inline constexpr std::uint8_t kFwCommandOpen = 0x08;
inline constexpr std::uint8_t kFwUnitMessagesOpen = 0x10;
inline constexpr std::uint8_t kFwDiscoveryClosed = 0x20;
inline constexpr std::uint8_t kFwCommandClosed = 0x40;
inline constexpr std::uint8_t kFwUnitMessagesClosed = 0x80;
inline constexpr std::uint8_t kFwAllPortsOpen = 0x1C;

// The current profile of the system's firewall: its state and its list of
// globally open ports.
class FirewallProfile {
 public:
  virtual ~FirewallProfile() = default;
  // On or off; none when the state cannot be read.
  virtual std::optional<bool> FirewallEnabled() = 0;
  // True when the port has an entry and the entry is enabled.
  virtual bool IsPortOpen(std::uint16_t port, int protocol) = 0;
  // Enables an existing entry; never adds one. False when it cannot.
  virtual bool EnablePort(std::uint16_t port, int protocol) = 0;
};

// The system's firewall (the Windows Firewall on Windows). A platform
// without one has none, and the check reports the firewall off.
class Firewall {
 public:
  virtual ~Firewall() = default;
  // The current profile; null when the firewall cannot be reached.
  virtual std::unique_ptr<FirewallProfile> CurrentProfile() = 0;
};

}  // namespace orvo
