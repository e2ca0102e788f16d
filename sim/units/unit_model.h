#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/units/an1094_bootloader.h"
#include "sim/units/boot_frame_receiver.h"
#include "sim/units/fault_plan.h"
#include "sim/units/unit_application.h"
#include "sim/units/unit_bootloader.h"
#include "sim/units/unit_config.h"
#include "sim/units/unit_flash.h"

namespace orvo::sim {

// A simulated instrument unit: its application (connect, enable, reboot into
// the bootloader, NVM lines) and its AN1310, AN851 or AN1094 serial
// bootloader over one program memory. Faults are planned per command and occurrence.
class UnitModel final : public DeviceModel {
 public:
  enum class Mode {
    kApplication,
    kRebooting,  // between the reboot reply and the bootloader; deaf
    kBootloader,
    kStarting,  // leaving the bootloader for the application; deaf
    kSilent,    // unplugged by a fault
  };

  explicit UnitModel(UnitConfig config = {});
  ~UnitModel() override;
  UnitModel(const UnitModel&) = delete;
  UnitModel& operator=(const UnitModel&) = delete;

  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<Emission>& out) override;
  void SetBaud(std::uint32_t baud) override { baud_ = baud; }

  FaultPlan& faults() { return faults_; }
  const UnitConfig& config() const { return config_; }
  // The mode as of the last bytes received (a pending switch happens when
  // bytes arrive at or after its time).
  Mode mode() const { return mode_; }
  Mode ModeAt(Duration now) const;

  UnitFlash& flash() { return flash_; }
  const UnitFlash& flash() const { return flash_; }
  // Bytes [from, to) of program memory, for comparing with a package image.
  std::vector<std::uint8_t> FlashRange(std::uint32_t from, std::uint32_t to) const;
  // The AN851 data EEPROM (empty for AN1310).
  std::span<const std::uint8_t> eeprom() const;
  // The AN1094 bootloader (null for the framed ones).
  const An1094Bootloader* an1094() const { return an1094_.get(); }

  // Payloads of the NVM lines applied (answered "Rxd"), in order.
  const std::vector<std::string>& nvm_lines() const { return application_.nvm_lines(); }
  bool enabled() const { return application_.enabled(); }
  int CommandCount(UnitCommand command) const { return counts_[static_cast<std::size_t>(command)]; }
  int bad_frames() const { return bad_frames_; }  // bootloader frames with a wrong check
  int restarts() const { return CommandCount(UnitCommand::kBootRestart); }
  std::uint32_t baud() const { return baud_; }
  // Bytes that came at a rate the unit was not listening at.
  std::uint64_t misheard() const { return misheard_; }
  // The unit's own modelled time so far: its reply delays, erases and
  // writes, reboots and application starts.
  Duration work() const { return work_; }

 private:
  void Advance(Duration now);
  void SwitchAt(Mode mode, Duration at);
  void ApplicationByte(std::uint8_t byte, Duration now, std::vector<Emission>& out);
  void HandleLine(Duration now, std::vector<Emission>& out);
  void BootloaderByte(std::uint8_t byte, Duration now, std::vector<Emission>& out);
  void An1094Byte(std::uint8_t byte, Duration now, std::vector<Emission>& out);
  // Counts the command and looks up its fault; an unplug fault takes effect.
  std::optional<Fault> Count(UnitCommand command);
  void Emit(std::vector<std::uint8_t> bytes, Duration delay, const std::optional<Fault>& fault,
            std::vector<Emission>& out);

  UnitConfig config_;
  UnitFlash flash_;
  UnitApplication application_;
  std::unique_ptr<UnitBootloader> bootloader_;  // the framed bootloaders
  std::unique_ptr<An1094Bootloader> an1094_;
  BootFrameReceiver receiver_;
  FaultPlan faults_;
  Mode mode_;
  Mode pending_mode_;
  Duration pending_at_{-1};
  std::string line_;
  bool line_overflow_ = false;
  std::array<int, kUnitCommandCount> counts_{};
  int bad_frames_ = 0;
  std::uint32_t baud_ = 19200;
  std::uint64_t misheard_ = 0;
  Duration work_{0};
};

}  // namespace orvo::sim
