#pragma once

#include <optional>
#include <span>
#include <vector>

#include "sim/device_model.h"
#include "sim/links/sim_hid.h"
#include "sim/units/hid_bootloader.h"
#include "sim/units/unit_model.h"

namespace orvo::sim {

struct HidUnitConfig {
  // The application on the unit's COM port: connect, enable (plain, or with
  // "PWD=" and the password), reboot.
  UnitConfig application;
  HidBootloaderConfig bootloader;
  SimHidInfo usb;
  // From the reboot reply to the bootloader's arrival on the USB bus; none:
  // it never arrives (a unit whose bootloader does not start).
  std::optional<Duration> bootloader_delay = std::chrono::milliseconds(300);
};

// A unit updated through its USB HID bootloader: its application answers on
// a COM port, and an accepted reboot makes the HID bootloader appear on the
// simulated bus some time later.
class HidUnitModel final : public DeviceModel {
 public:
  HidUnitModel(HidUnitConfig config, SimHidBackend& usb);

  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<Emission>& out) override;
  void SetBaud(std::uint32_t baud) override { application_.SetBaud(baud); }

  UnitModel& application() { return application_; }
  const UnitModel& application() const { return application_; }
  HidBootloaderModel& bootloader() { return bootloader_; }
  const HidBootloaderModel& bootloader() const { return bootloader_; }
  // Reboots that asked for the bootloader to appear.
  int bootloader_starts() const { return bootloader_starts_; }

 private:
  HidUnitConfig config_;
  SimHidBackend& usb_;
  UnitModel application_;
  HidBootloaderModel bootloader_;
  int bootloader_starts_ = 0;
};

}  // namespace orvo::sim
