#include "sim/links/sim_serial.h"

namespace orvo::sim {
namespace {

class SimSerialIo final : public SerialIo {
 public:
  SimSerialIo(VirtualClock& clock, std::shared_ptr<SimSerialBackend::Port> port)
      : clock_(clock), port_(std::move(port)) {
    port_->open = true;
  }
  ~SimSerialIo() override { port_->open = false; }
  SimSerialIo(const SimSerialIo&) = delete;
  SimSerialIo& operator=(const SimSerialIo&) = delete;

  bool GetSettings(SerialSettings& settings) override {
    if (!port_->present || port_->faults.get_settings) return false;
    settings = port_->settings;
    return true;
  }

  bool SetSettings(const SerialSettings& settings) override {
    if (!port_->present || port_->faults.set_settings || settings.baud == 0) return false;
    port_->settings = settings;
    port_->line->SetBaud(settings.baud);
    port_->line->SetXonXoff(settings.flow == SerialFlow::kXonXoff, settings.xon, settings.xoff);
    return true;
  }

  bool GetTimeouts(SerialTimeouts& timeouts) override {
    if (!port_->present || port_->faults.get_timeouts) return false;
    timeouts = port_->timeouts;
    return true;
  }

  bool SetTimeouts(const SerialTimeouts& timeouts) override {
    if (!port_->present || port_->faults.set_timeouts) return false;
    port_->timeouts = timeouts;
    return true;
  }

  bool Write(std::span<const std::uint8_t> bytes, Duration timeout, std::size_t& written) override {
    written = 0;
    if (!port_->present || port_->faults.write) return false;
    written = port_->line->Write(bytes, clock_.Now() + timeout);
    return true;
  }

  bool Read(std::span<std::uint8_t> buffer, Duration timeout, std::size_t& count) override {
    count = 0;
    if (!port_->present) return false;
    if (port_->line->WaitForData(clock_.Now() + timeout) > 0) count = port_->line->Read(buffer);
    return true;
  }

  void Purge(bool receive, bool transmit) override {
    if (receive) port_->line->PurgeReceive();
    if (transmit) port_->line->PurgeTransmit();
  }

 private:
  VirtualClock& clock_;
  std::shared_ptr<SimSerialBackend::Port> port_;
};

}  // namespace

void SimSerialBackend::AddPort(const std::string& name, DeviceModel* model) {
  auto port = std::make_shared<Port>();
  port->line = std::make_unique<SimLine>(clock_, model);
  ports_[name] = std::move(port);
}

void SimSerialBackend::RemovePort(const std::string& name) {
  auto it = ports_.find(name);
  if (it == ports_.end()) return;
  it->second->present = false;
  it->second->line->Detach();
  ports_.erase(it);
}

void SimSerialBackend::SetOpenElsewhere(const std::string& name, bool held) {
  auto it = ports_.find(name);
  if (it != ports_.end()) it->second->open_elsewhere = held;
}

void SimSerialBackend::SetFaults(const std::string& name, const Faults& faults) {
  auto it = ports_.find(name);
  if (it != ports_.end()) it->second->faults = faults;
}

SimLine* SimSerialBackend::LineOf(const std::string& name) {
  auto it = ports_.find(name);
  return it == ports_.end() ? nullptr : it->second->line.get();
}

bool SimSerialBackend::IsOpen(const std::string& name) const {
  auto it = ports_.find(name);
  return it != ports_.end() && it->second->open;
}

SerialSettings SimSerialBackend::SettingsOf(const std::string& name) const {
  auto it = ports_.find(name);
  return it == ports_.end() ? SerialSettings{} : it->second->settings;
}

std::unique_ptr<SerialIo> SimSerialBackend::Open(std::string_view name) {
  auto it = ports_.find(name);
  if (it == ports_.end() || it->second->open || it->second->open_elsewhere) return nullptr;
  return std::make_unique<SimSerialIo>(clock_, it->second);
}

}  // namespace orvo::sim
