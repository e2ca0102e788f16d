#include "sim/units/hid_unit.h"

namespace orvo::sim {

HidUnitModel::HidUnitModel(HidUnitConfig config, SimHidBackend& usb)
    : config_(std::move(config)),
      usb_(usb),
      application_(config_.application),
      bootloader_(config_.bootloader) {}

void HidUnitModel::Receive(std::span<const std::uint8_t> bytes, Duration now,
                           std::vector<Emission>& out) {
  const int reboots = application_.CommandCount(UnitCommand::kReboot);
  application_.Receive(bytes, now, out);
  // An accepted reboot leaves the application deaf; a refused one does not.
  const bool rebooted = application_.CommandCount(UnitCommand::kReboot) != reboots &&
                        application_.mode() == UnitModel::Mode::kRebooting;
  if (!rebooted) return;
  ++bootloader_starts_;
  if (!config_.bootloader_delay) return;
  usb_.PlugAt(now + config_.application.app_reply_delay + *config_.bootloader_delay, config_.usb,
              &bootloader_);
}

}  // namespace orvo::sim
