#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/clock.h"
#include "sim/device_model.h"
#include "sim/links/sim_hid.h"

namespace orvo::sim {

// What the line does to a device's replies while a fault is armed.
enum class LinkFault {
  kNone,
  kDrop,     // the reply is lost
  kCorrupt,  // one byte of the reply is damaged
  kDelay,    // the reply comes `delay` late
  kMute,     // the device hears nothing and says nothing (a cable pulled)
};

// One fault injector for every transport: it is armed by the test at the
// moment it chooses (a phase of the update) and acts on the device's next
// `count` replies (0: on every reply from then on). The decorators below put
// it between a device model and its simulated link.
class LinkFaultInjector {
 public:
  void Arm(LinkFault kind, int count = 1, Duration delay = {});
  void Disarm() { kind_ = LinkFault::kNone; }
  bool muted() const { return kind_ == LinkFault::kMute; }
  // Replies the fault has acted on so far.
  int hits() const { return hits_; }

  // Applies the armed fault to one reply; false when the reply is lost.
  // `delay` is the reply's own delay, lengthened by a delay fault.
  bool Apply(std::span<std::uint8_t> bytes, Duration& delay);

 private:
  LinkFault kind_ = LinkFault::kNone;
  int left_ = 0;  // replies still to act on; -1: all
  Duration delay_{0};
  int hits_ = 0;
};

// A byte-stream device (converter, COM port) seen through the injector.
class FaultyDeviceModel final : public DeviceModel {
 public:
  FaultyDeviceModel(DeviceModel& inner, LinkFaultInjector& faults)
      : inner_(inner), faults_(faults) {}

  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<Emission>& out) override;
  void SetBaud(std::uint32_t baud) override { inner_.SetBaud(baud); }
  void SetHostReady(bool ready) override { inner_.SetHostReady(ready); }

 private:
  DeviceModel& inner_;
  LinkFaultInjector& faults_;
};

// A HID device seen through the injector.
class FaultyHidModel final : public HidReportModel {
 public:
  FaultyHidModel(HidReportModel& inner, LinkFaultInjector& faults)
      : inner_(inner), faults_(faults) {}

  void Receive(const HidReport& report, Duration now, std::vector<HidReply>& out) override;
  bool TakeUnplugRequest() override { return inner_.TakeUnplugRequest(); }

 private:
  HidReportModel& inner_;
  LinkFaultInjector& faults_;
};

}  // namespace orvo::sim
