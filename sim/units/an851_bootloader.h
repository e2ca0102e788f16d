#pragma once

#include <array>

#include "sim/units/unit_bootloader.h"

namespace orvo::sim {

// AN851: two start bytes, an additive checksum after the payload; the reply
// echoes the command. Flash is written in units of 8 bytes (2 on "pp" units)
// and erased in 64-byte rows. A frame with a bad checksum gets no answer.
class An851Bootloader final : public UnitBootloader {
 public:
  An851Bootloader(const UnitConfig& config, UnitFlash& flash) : config_(config), flash_(flash) {
    eeprom_.fill(0xFF);
  }

  int start_bytes() const override { return 2; }
  std::optional<std::vector<std::uint8_t>> CheckedPayload(
      std::span<const std::uint8_t> body) const override;
  UnitCommand Classify(std::span<const std::uint8_t> payload) const override;
  BootAnswer Execute(std::span<const std::uint8_t> payload, bool memory_fails) override;
  std::vector<std::uint8_t> EncodeReply(std::span<const std::uint8_t> payload,
                                        bool corrupt) const override;

  std::span<const std::uint8_t> eeprom() const { return eeprom_; }

 private:
  const UnitConfig& config_;
  UnitFlash& flash_;
  std::array<std::uint8_t, 256> eeprom_{};
};

}  // namespace orvo::sim
