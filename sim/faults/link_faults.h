#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "base/clock.h"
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
  // Faults of a line that can repeat or reorder what it carries (datagrams, a
  // converter's buffers); a stream that keeps order passes them by.
  kDuplicate,  // the reply arrives twice
  kLate,       // the reply is held back and arrives just before the next one
  kReorder,    // the reply is held back and arrives just after the next one
};

// One copy of a reply as the line delivers it, `delay` after it was sent.
struct LinkDelivery {
  std::vector<std::uint8_t> bytes;
  Duration delay{0};
};

// A noisy line: each reply meets a fault with probability `rate`, its kind
// drawn among `kinds`; a delay lasts up to `max_delay`, a damaged byte lies
// anywhere in the reply. The same seed gives the same faults.
struct LineNoise {
  std::uint32_t seed = 1;
  double rate = 0.0;
  std::vector<LinkFault> kinds;
  Duration max_delay = std::chrono::seconds(3);
  // What the host sends is lost or has one byte damaged with this
  // probability (a byte stream's bytes or a HID report).
  double host_rate = 0.0;
};

// One fault injector for every transport: it is armed by the test at the
// moment it chooses (a phase of the update) and acts on the device's next
// `count` replies (0: on every reply from then on), or it makes the line noisy
// (see LineNoise). The decorators below put it between a device model and its
// simulated link.
class LinkFaultInjector {
 public:
  void Arm(LinkFault kind, int count = 1, Duration delay = {});
  // Every reply from now on, until disarmed, meets the noise.
  void Noise(LineNoise noise);
  // A copy (or a reply held back until after the next) follows its original
  // this much later, unless the test sets a duplicate's gap; the line keeps
  // order, so never before the original has ended.
  static constexpr Duration kCopyGap = std::chrono::milliseconds(2);
  void SetCopyGap(Duration gap) { copy_gap_ = gap; }
  void Disarm() {
    kind_ = LinkFault::kNone;
    noise_.reset();
  }
  bool muted() const { return kind_ == LinkFault::kMute; }
  bool noisy() const { return noise_.has_value(); }
  // Replies the fault (or the noise) has acted on so far.
  int hits() const { return hits_; }
  // Replies the noise has acted on so far, by kind.
  const std::map<LinkFault, int>& noise_hits() const { return noise_hits_; }

  // Applies the armed fault to one reply of an ordered stream; false when the
  // reply is lost. `delay` is the reply's own delay, lengthened by a delay
  // fault. Duplicating and reordering faults leave the stream alone.
  bool Apply(std::span<std::uint8_t> bytes, Duration& delay);
  // Applies the armed fault to one reply of a line that may repeat or reorder
  // it: the copies to deliver, in order (none: lost or held back). A reply
  // held back earlier goes out with this one. A corrupt fault damages byte
  // `corrupt_at` (by default the middle one).
  std::vector<LinkDelivery> Pass(std::vector<std::uint8_t> bytes, Duration delay,
                                 std::optional<std::size_t> corrupt_at = std::nullopt);

  // Applies the noise to what the host sends; false when it is lost. A line
  // that cannot `damage` it (a checksummed datagram) only loses it. An armed
  // fault leaves it alone.
  bool PassHostBytes(std::span<std::uint8_t> bytes, bool damage = true);
  // Host sends the noise has lost or damaged so far.
  int host_hits() const { return host_hits_; }

  // The decorators count what the host sends to the device.
  void Heard(std::size_t bytes) { heard_ += bytes; }
  std::uint64_t heard() const { return heard_; }

 private:
  struct Held {
    std::vector<std::uint8_t> bytes;
    bool before_next = false;  // late: before the next reply; reordered: after it
  };
  // What acts on one reply.
  struct Act {
    LinkFault kind = LinkFault::kNone;
    Duration delay{0};
    std::optional<std::size_t> corrupt_at;  // none: the caller's choice
    std::uint8_t corrupt_mask = 0x04;
  };
  // The fault that acts on the current reply (kNone when none does), counted.
  // `repeats`: the line may repeat or reorder this reply.
  Act Take(std::size_t size, bool repeats);
  // The noise's draw for one reply of `size` bytes.
  Act Draw(std::size_t size, bool repeats);
  // Drop, corrupt and delay on one reply; false when it is lost.
  static bool ApplyInPlace(const Act& act, std::span<std::uint8_t> bytes, std::size_t corrupt_at,
                           Duration& delay);

  LinkFault kind_ = LinkFault::kNone;
  int left_ = 0;  // replies still to act on; -1: all
  Duration delay_{0};
  int hits_ = 0;
  std::optional<LineNoise> noise_;
  std::mt19937 random_;
  std::map<LinkFault, int> noise_hits_;
  int host_hits_ = 0;
  std::optional<Held> held_;
  std::uint64_t heard_ = 0;
  Duration copy_gap_ = kCopyGap;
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
  Duration last_at_{0};  // when the last report delivered arrives
};

}  // namespace orvo::sim
