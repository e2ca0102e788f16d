#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/clock.h"
#include "links/serial_backend.h"
#include "sim/device_model.h"
#include "sim/links/sim_line.h"

namespace orvo::sim {

// Named serial ports whose far end is a device model, on the virtual clock,
// paced like the simulated converters.
class SimSerialBackend final : public SerialBackend {
 public:
  // Failures a port can be told to show, one per port operation.
  struct Faults {
    bool get_settings = false;
    bool set_settings = false;
    bool get_timeouts = false;
    bool set_timeouts = false;
    bool write = false;
  };

  explicit SimSerialBackend(VirtualClock& clock) : clock_(clock) {}

  // `model` may be null: nothing answers on that port.
  void AddPort(const std::string& name, DeviceModel* model);
  // The port disappears; an open port fails from now on.
  void RemovePort(const std::string& name);
  void SetOpenElsewhere(const std::string& name, bool held);
  void SetFaults(const std::string& name, const Faults& faults);
  SimLine* LineOf(const std::string& name);
  bool IsOpen(const std::string& name) const;
  // The settings last applied to the port.
  SerialSettings SettingsOf(const std::string& name) const;

  std::unique_ptr<SerialIo> Open(std::string_view name) override;

  struct Port {
    std::unique_ptr<SimLine> line;
    bool present = true;
    bool open = false;
    bool open_elsewhere = false;
    Faults faults;
    SerialSettings settings;
    SerialTimeouts timeouts;
  };

 private:
  VirtualClock& clock_;
  std::map<std::string, std::shared_ptr<Port>, std::less<>> ports_;
};

}  // namespace orvo::sim
