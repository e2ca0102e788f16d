#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/device_model.h"
#include "sim/display/slcd_controller.h"
#include "sim/units/unit_model.h"

namespace orvo::sim {

// A unit with an SLCD display controller behind it. The unit's application
// answers connect, enable and reboot; once it has accepted the reboot
// command it hands the line over to the display controller, which hears
// nothing for `handover` and everything after that.
class DisplayUnitModel final : public DeviceModel {
 public:
  DisplayUnitModel(UnitConfig unit, SlcdConfig display,
                   Duration handover = std::chrono::milliseconds(200));

  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<Emission>& out) override;
  void SetBaud(std::uint32_t baud) override;

  UnitModel& unit() { return unit_; }
  SlcdController& display() { return display_; }
  const SlcdController& display() const { return display_; }
  bool handed_over() const { return handed_over_; }

 private:
  UnitModel unit_;
  SlcdController display_;
  Duration handover_;
  bool handed_over_ = false;
  Duration display_from_{0};
};

}  // namespace orvo::sim
