#include "sim/links/sim_hid.h"

#include <algorithm>

namespace orvo::sim {

class SimHidConnection final : public HidConnection {
 public:
  SimHidConnection(SimHidBackend& backend, std::shared_ptr<SimHidBackend::Device> device)
      : backend_(backend), device_(std::move(device)) {
    ++device_->open_connections;
  }
  ~SimHidConnection() override { --device_->open_connections; }
  SimHidConnection(const SimHidConnection&) = delete;
  SimHidConnection& operator=(const SimHidConnection&) = delete;

  bool Write(const HidReport& report) override {
    if (!device_->present || backend_.write_fails_) return false;
    if (device_->model) {
      VirtualClock& clock = backend_.clock_;
      const Duration accepts = device_->model->AcceptsFrom();
      if (accepts > clock.Now()) {
        ++backend_.held_writes_;
        if (accepts - clock.Now() > kSimHidWriteLimit) {
          clock.AdvanceTo(clock.Now() + kSimHidWriteLimit);
          return false;
        }
        clock.AdvanceTo(accepts);
        if (!device_->present) return false;  // unplugged while waiting
      }
      if (!device_->replies.empty()) ++backend_.writes_before_reply_read_;
      std::vector<HidReply> replies;
      const Duration now = clock.Now();
      device_->model->Receive(report, now, replies);
      for (const auto& reply : replies)
        device_->replies.emplace_back(now + reply.delay, reply.report);
      std::stable_sort(device_->replies.begin(), device_->replies.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    backend_.AfterWrite(device_);
    return true;
  }

  bool Read(HidReport& report, Duration timeout) override {
    VirtualClock& clock = backend_.clock_;
    const Duration deadline = clock.Now() + timeout;
    if (!device_->present) return false;
    if (device_->replies.empty() || device_->replies.front().first > deadline) {
      clock.AdvanceTo(deadline);
      return false;
    }
    clock.AdvanceTo(device_->replies.front().first);
    if (!device_->present) return false;  // unplugged while waiting
    report = device_->replies.front().second;
    device_->replies.pop_front();
    return true;
  }

 private:
  SimHidBackend& backend_;
  std::shared_ptr<SimHidBackend::Device> device_;
};

SimHidBackend::~SimHidBackend() {
  *alive_ = false;
}

void SimHidBackend::Plug(const SimHidInfo& info, HidReportModel* model) {
  auto device = std::make_shared<Device>();
  device->info = info;
  device->model = model;
  devices_.push_back(std::move(device));
  ReportChange(HidChange::kArrival);
}

void SimHidBackend::PlugAt(Duration t, SimHidInfo info, HidReportModel* model) {
  clock_.At(t, [this, alive = alive_, info = std::move(info), model] {
    if (*alive) Plug(info, model);
  });
}

void SimHidBackend::Unplug(const std::string& path) {
  auto at = std::find_if(devices_.begin(), devices_.end(),
                         [&](const auto& d) { return d->info.path == path; });
  if (at == devices_.end()) return;
  (*at)->present = false;
  (*at)->replies.clear();
  devices_.erase(at);
  ReportChange(HidChange::kRemoval);
}

void SimHidBackend::UnplugAt(Duration t, std::string path) {
  clock_.At(t, [this, alive = alive_, path = std::move(path)] {
    if (*alive) Unplug(path);
  });
}

void SimHidBackend::ReportChange(HidChange change) {
  if (handler_) handler_(change);
}

std::size_t SimHidBackend::OpenCount() const {
  std::size_t count = 0;
  for (const auto& device : devices_) count += static_cast<std::size_t>(device->open_connections);
  return count;
}

bool SimHidBackend::Enumerate(std::vector<HidDeviceInfo>& devices) {
  devices.clear();
  if (enumerate_fails_) return false;
  for (const auto& device : devices_) {
    devices.push_back({device->info.path, device->info.vendor_id, device->info.product_id,
                       device->info.hardware_ids});
  }
  return true;
}

std::unique_ptr<HidConnection> SimHidBackend::Open(std::string_view path) {
  if (open_fails_) return nullptr;
  for (const auto& device : devices_) {
    if (device->info.path == path) return std::make_unique<SimHidConnection>(*this, device);
  }
  return nullptr;
}

bool SimHidBackend::Watch(ChangeHandler handler) {
  handler_ = std::move(handler);
  return true;
}

void SimHidBackend::Unwatch() {
  handler_ = nullptr;
}

void SimHidBackend::AfterWrite(const std::shared_ptr<Device>& device) {
  if (device->model && device->model->TakeUnplugRequest()) Unplug(device->info.path);
}

}  // namespace orvo::sim
