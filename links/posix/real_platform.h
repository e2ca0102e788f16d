#pragma once

#include <filesystem>
#include <string>

#include "app/platform.h"
#include "doctor/posix/posix_doctor.h"
#include "hid/hidapi/hidapi_backend.h"
#include "links/posix/port_lister.h"
#include "links/posix/posix_serial.h"
#include "links/posix/tty_d2xx.h"

namespace orvo::posix {

// The platform of this machine: every real backend the build has, set on a
// BasicPlatform. Both front ends run their session on it.
class RealPlatform final : public BasicPlatform {
 public:
  RealPlatform(Clock& clock, StopSignal& stop, std::filesystem::path dir, std::string name);
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

 private:
  TtyD2xxDriver converters_;
  PosixSerialBackend serial_ports_;
  UdevPortLister port_list_;
  HidapiBackend hid_devices_;
  PosixDoctor doctor_;
};

}  // namespace orvo::posix
