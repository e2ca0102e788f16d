#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "hid/hid_backend.h"

namespace orvo::sim {

// A report a simulated HID device sends, `delay` after the request that
// caused it arrived.
struct HidReply {
  Duration delay{0};
  HidReport report{};
};

// A simulated HID device: reports in, reports out, on the virtual clock.
class HidReportModel {
 public:
  virtual ~HidReportModel() = default;
  virtual void Receive(const HidReport& report, Duration now, std::vector<HidReply>& out) = 0;
  // True once when the device wants to leave the bus (a reset, an unplug).
  virtual bool TakeUnplugRequest() { return false; }
  // The time from which the device takes the next report. Until then the
  // bus refuses it, as it does while the firmware is still busy with the
  // report before, and a write waits.
  virtual Duration AcceptsFrom() const { return Duration::zero(); }
};

// The longest a write waits for the device to take the report.
inline constexpr Duration kSimHidWriteLimit = std::chrono::seconds(5);

struct SimHidInfo {
  std::string path = "sim-hid-0";
  std::uint16_t vendor_id = 0x04D8;
  std::uint16_t product_id = 0x003C;
  std::vector<std::string> hardware_ids;
};

// HID interfaces whose far end is an in-process model, on the virtual clock.
// Devices are plugged and unplugged on demand, at once or at a virtual time,
// and each change is reported to the watcher as the platform would.
class SimHidBackend final : public HidBackend {
 public:
  explicit SimHidBackend(VirtualClock& clock) : clock_(clock) {}
  ~SimHidBackend() override;

  // `model` may be null: the device takes reports and never answers.
  void Plug(const SimHidInfo& info, HidReportModel* model);
  void PlugAt(Duration t, SimHidInfo info, HidReportModel* model);
  void Unplug(const std::string& path);
  void UnplugAt(Duration t, std::string path);
  // Some other HID device comes or goes: only the event is reported.
  void ReportChange(HidChange change);
  // Enumeration itself fails.
  void SetEnumerateFails(bool fails) { enumerate_fails_ = fails; }
  // Opening fails although the device is listed.
  void SetOpenFails(bool fails) { open_fails_ = fails; }
  // Writes fail from now on (the device stays listed).
  void SetWriteFails(bool fails) { write_fails_ = fails; }
  std::size_t OpenCount() const;
  // Writes that waited for the device to take the report.
  int held_writes() const { return held_writes_; }
  // Writes made while the reply to an earlier request had not been read
  // yet: a host that went on without waiting for it.
  int writes_before_reply_read() const { return writes_before_reply_read_; }

  bool Enumerate(std::vector<HidDeviceInfo>& devices) override;
  std::unique_ptr<HidConnection> Open(std::string_view path) override;
  bool Watch(ChangeHandler handler) override;
  void Unwatch() override;

  struct Device {
    SimHidInfo info;
    HidReportModel* model = nullptr;
    bool present = true;
    int open_connections = 0;
    std::deque<std::pair<Duration, HidReport>> replies;  // arrival time, report
  };

 private:
  friend class SimHidConnection;
  void AfterWrite(const std::shared_ptr<Device>& device);

  VirtualClock& clock_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::shared_ptr<Device>> devices_;
  ChangeHandler handler_;
  bool enumerate_fails_ = false;
  bool open_fails_ = false;
  bool write_fails_ = false;
  int held_writes_ = 0;
  int writes_before_reply_read_ = 0;
};

}  // namespace orvo::sim
