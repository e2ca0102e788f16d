#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"

namespace orvo::sim {

// How the simulated Ethernet unit behaves, faults included.
struct EthernetUnitConfig {
  std::string head = "ORVO1";                    // reply bytes 0 to 4
  std::string name = "K450";                     // reply bytes 6 to 9
  std::string mac = "00-04-A3-12-34-56";         // reply bytes 12 to 28
  std::array<std::uint8_t, 4> ip{10, 77, 0, 2};  // shown in unit replies
  std::uint16_t unit_id = 0x2A17;
  std::string enable_command = "PWD=1234";  // the line that enables (without CR LF)
  std::string reboot_command = "BOOT";      // the line that starts the bootloader
  bool in_bootloader = false;               // starts in bootloader mode
  Duration bootloader_start = std::chrono::milliseconds(500);
  Duration reply_delay = std::chrono::milliseconds(2);
  Duration erase_time = std::chrono::milliseconds(800);
  // The bootloader writes a data message's bytes before it answers it; a
  // message that comes in meanwhile waits until the write is done. A long
  // write is a unit slower than a host pacing by replies might expect.
  Duration write_time = std::chrono::milliseconds(1);

  // Faults.
  bool answers_discovery = true;
  int rejected_passwords = 0;  // the first N enable lines are answered "pw=0"
  bool second_unit = false;    // another unit in bootloader mode answers scans
  int error_data_message = 0;  // this data message (from 1) reports `error_status`
  std::uint16_t error_status = 0x0840;
  int silent_data_message = 0;  // this data message (from 1) gets no reply
  bool silent_erase = false;
  bool silent_reset = false;
};

// A reply the unit sends back to the sender, after `delay`.
struct EthernetReply {
  std::vector<std::uint8_t> bytes;
  Duration delay{};
};

// The simulated Ethernet unit, independent of any transport: the discovery
// responder, the application's command lines and the bootloader's unit
// messages, with the memory the bootloader writes.
class EthernetUnit {
 public:
  static constexpr std::size_t kReplySize = 20;

  explicit EthernetUnit(EthernetUnitConfig config);

  std::optional<EthernetReply> OnDiscovery(std::span<const std::uint8_t> request);
  // Bytes received on a command connection; returns the reply lines.
  std::vector<std::uint8_t> OnCommandBytes(std::span<const std::uint8_t> bytes, Duration now);
  std::vector<EthernetReply> OnUnitMessage(std::span<const std::uint8_t> message, Duration now);

  bool InBootloader(Duration now) const;
  // The unit enters its bootloader at `t` by itself, as a unit powering up
  // does (a unit already in it stays).
  void EnterBootloaderAt(Duration t) {
    if (!bootloader_from_) bootloader_from_ = t;
  }
  const std::vector<std::uint8_t>& memory() const { return memory_; }
  bool captured() const { return captured_; }
  bool reset() const { return reset_; }
  int enable_attempts() const { return enable_attempts_; }
  int data_messages() const { return data_messages_; }
  // Payload sizes of the data messages received, in order.
  const std::vector<std::size_t>& data_sizes() const { return data_sizes_; }
  // When each new data message came in, in order.
  const std::vector<Duration>& data_times() const { return data_times_; }
  // New data messages that came in before the unit had sent its answer to
  // the erase or data message before: a host that did not wait for it.
  int data_ahead_of_reply() const { return data_ahead_; }
  // The unit's own time over the run: the bootloader's start, the erase,
  // the writes and the delay before each reply.
  Duration modelled_work() const { return work_; }
  // Every command line received, CR LF removed.
  const std::vector<std::string>& command_lines() const { return lines_; }
  const EthernetUnitConfig& config() const { return config_; }

 private:
  EthernetReply Reply(std::uint16_t unit_id, std::uint16_t seq, std::uint8_t type,
                      std::uint16_t status, Duration delay) const;
  std::string HandleLine(const std::string& line, Duration now);

  EthernetUnitConfig config_;
  std::optional<Duration> bootloader_from_;
  std::string pending_line_;
  std::vector<std::string> lines_;
  int enable_attempts_ = 0;
  bool captured_ = false;
  bool reset_ = false;
  int data_messages_ = 0;
  std::optional<std::uint16_t> last_data_seq_;
  std::uint16_t last_data_status_ = 0;
  std::vector<std::uint8_t> memory_;
  std::vector<std::size_t> data_sizes_;
  std::vector<Duration> data_times_;
  // The bootloader erases or writes until then; its answer leaves after it.
  Duration busy_until_{0};
  // When the answer to the last erase or data message leaves the unit.
  Duration answer_at_{0};
  int data_ahead_ = 0;
  Duration work_{0};
};

}  // namespace orvo::sim
