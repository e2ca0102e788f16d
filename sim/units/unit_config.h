#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"

namespace orvo::sim {

// Which serial bootloader the simulated unit carries.
enum class UnitBootProtocol { kAn1310, kAn851, kAn1094 };

// Everything that makes one simulated unit differ from another. The defaults
// describe a PIC18 unit with 64 KiB of program memory.
struct UnitConfig {
  UnitBootProtocol bootloader = UnitBootProtocol::kAn1310;
  bool start_in_bootloader = false;  // the application never answers

  // Application: commands are ":" + address + payload + checksum, ended by CR
  // (an LF is skipped). Payloads that select the commands:
  std::string address = "01";
  std::string connect_payload = "ID?";
  std::string enable_payload = "EN";  // or any payload holding "PWD="
  std::string reboot_payload = "BOOT";
  std::string password = "1234";
  std::string error_reply = "ERR";  // sent alone, ended by CR, on a refusal
  // Four characters between ":00" and the address in the connect reply; the
  // error reply must not occur in that reply, or the updater ignores the address.
  std::string connect_reply_tag = "ADR=";
  bool verify_checksum = true;       // a line with a wrong checksum is refused
  bool commands_need_enable = true;  // reboot and NVM lines only after enable
  Duration app_reply_delay = std::chrono::milliseconds(5);
  Duration reboot_delay = std::chrono::milliseconds(300);  // reply to bootloader ready

  // Bootloader.
  int version_major = 1;
  int version_minor = 5;
  std::uint16_t device_id = 0x0B1;  // the 11-bit PIC18 id; AN1094: the 16-bit id
  std::uint8_t revision = 0x03;     // 5 bits
  std::uint32_t flash_size = 0x10000;
  std::uint32_t boot_start = 0x0000;  // protected bootloader area
  std::uint32_t boot_size = 0x0800;
  std::uint32_t erase_block = 64;       // AN1310 erase block; AN851 row (64)
  std::uint32_t write_block = 64;       // AN1310 write block
  std::uint32_t an851_write_unit = 8;   // AN851 write length unit: 8, or 2 for "pp" units
  bool answer_run_application = false;  // AN1310 08: answer before starting the application
  Duration boot_reply_delay = std::chrono::milliseconds(1);
  Duration erase_time = std::chrono::milliseconds(2);  // per erased block
  Duration write_time = std::chrono::milliseconds(1);  // per written block
  Duration run_application_delay = std::chrono::milliseconds(100);
  // The rate the application (and an AN1094 bootloader) talks at; bytes sent
  // at another rate reach it garbled and are not heard. The AN1310 and AN851
  // bootloaders measure the rate from each frame's start bytes and follow.
  std::uint32_t own_baud = 19200;
};

}  // namespace orvo::sim
