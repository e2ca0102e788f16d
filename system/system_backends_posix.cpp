// The backends of a POSIX system: the kernel's FTDI ttys, termios serial
// ports, the libudev port list, hidapi, Asio sockets and the
// doctor that explains a device that cannot be opened.
#include "comport/posix/udev_port_lister.h"
#include "doctor/posix/posix_doctor.h"
#include "ethernet/asio/asio_socket_layer.h"
#include "hid/hidapi/hidapi_backend.h"
#include "links/posix/posix_serial.h"
#include "links/posix/tty_d2xx.h"
#include "system/system_backends.h"

namespace orvo {

struct SystemBackends::Parts {
  Parts(StopSignal& stop, EngineLoop& loop)
      : converters(stop), serial_ports(stop), hid_devices(stop), sockets(loop) {}

  posix::TtyD2xxDriver converters;
  posix::PosixSerialBackend serial_ports;
  posix::UdevPortLister port_list;
  posix::HidapiBackend hid_devices;
  posix::PosixDoctor doctor;
  AsioSocketLayer sockets;
};

SystemBackends::SystemBackends(StopSignal& stop, EngineLoop& loop)
    : parts_(std::make_unique<Parts>(stop, loop)) {}

SystemBackends::~SystemBackends() = default;

void SystemBackends::AttachTo(BasicPlatform& platform) {
  platform.set_d2xx(&parts_->converters);
  platform.set_serial(&parts_->serial_ports);
  platform.set_ports(&parts_->port_list);
  platform.set_hid(&parts_->hid_devices);
  platform.set_doctor(&parts_->doctor);
  platform.set_sockets(&parts_->sockets);
}

}  // namespace orvo
