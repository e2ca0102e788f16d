#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/units/fault_plan.h"
#include "sim/units/unit_config.h"
#include "sim/units/unit_flash.h"

namespace orvo::sim {

// What a bootloader does with one checked request.
struct BootAnswer {
  bool answer = false;                // send a reply frame
  std::vector<std::uint8_t> payload;  // the reply's payload (before check and escaping)
  Duration work{0};                   // time taken before the reply can go out
  bool start_application = false;     // leave the bootloader for the application
};

// The command set of one serial bootloader over the unit's memory. Framing,
// faults and timing are the unit model's; this is only the protocol.
class UnitBootloader {
 public:
  virtual ~UnitBootloader() = default;
  virtual int start_bytes() const = 0;
  // The payload of a frame body whose check is right; none otherwise.
  virtual std::optional<std::vector<std::uint8_t>> CheckedPayload(
      std::span<const std::uint8_t> body) const = 0;
  virtual UnitCommand Classify(std::span<const std::uint8_t> payload) const = 0;
  // Carries out a request. With `memory_fails` an erase or write is answered
  // as usual but leaves the memory unchanged.
  virtual BootAnswer Execute(std::span<const std::uint8_t> payload, bool memory_fails) = 0;
  // The wire frame of a reply payload; `corrupt` sends a wrong check.
  virtual std::vector<std::uint8_t> EncodeReply(std::span<const std::uint8_t> payload,
                                                bool corrupt) const = 0;
};

// Shared by both bootloaders: the device id bytes at 0x3FFFFE/0x3FFFFF
// (DEVID1 = id bits 2-0 in bits 7-5 and the revision in bits 4-0, DEVID2 = id
// bits 10-3), program memory everywhere else.
std::uint8_t ReadUnitMemory(const UnitConfig& config, const UnitFlash& flash,
                            std::uint32_t address);

// The model's own frame encoding (kept apart from the updater's builder so
// the two check each other): start bytes, escaped payload and check, ETX.
std::vector<std::uint8_t> EncodeUnitFrame(int start_bytes, std::span<const std::uint8_t> payload,
                                          std::span<const std::uint8_t> check);
std::uint16_t UnitCrc16(std::span<const std::uint8_t> bytes);  // bitwise, poly 0x1021
std::uint8_t UnitChecksum(std::span<const std::uint8_t> bytes);

}  // namespace orvo::sim
