#include "links/posix/real_platform.h"

#include <utility>

namespace orvo::posix {

RealPlatform::RealPlatform(Clock& clock, StopSignal& stop, std::filesystem::path dir,
                           std::string name)
    : BasicPlatform(clock, stop, std::move(dir), std::move(name)),
      converters_(stop),
      serial_ports_(stop),
      hid_devices_(stop) {
  set_d2xx(&converters_);
  set_serial(&serial_ports_);
  set_ports(&port_list_);
  set_hid(&hid_devices_);
  set_doctor(&doctor_);
}

}  // namespace orvo::posix
