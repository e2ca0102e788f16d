#pragma once

#include "sim/units/unit_bootloader.h"

namespace orvo::sim {

// AN1310: one start byte, CRC-16 (low byte first) after the payload. Every
// request that is carried out is answered, except "run application", which
// starts the application at once unless the unit is set to answer it first.
// A frame with a bad CRC gets no answer.
class An1310Bootloader final : public UnitBootloader {
 public:
  An1310Bootloader(const UnitConfig& config, UnitFlash& flash) : config_(config), flash_(flash) {}

  int start_bytes() const override { return 1; }
  std::optional<std::vector<std::uint8_t>> CheckedPayload(
      std::span<const std::uint8_t> body) const override;
  UnitCommand Classify(std::span<const std::uint8_t> payload) const override;
  BootAnswer Execute(std::span<const std::uint8_t> payload, bool memory_fails) override;
  std::vector<std::uint8_t> EncodeReply(std::span<const std::uint8_t> payload,
                                        bool corrupt) const override;

 private:
  const UnitConfig& config_;
  UnitFlash& flash_;
};

}  // namespace orvo::sim
