// The backends of a Windows system: the vendor's D2XX DLL (or the
// converters' COM ports), the communications functions, the WMI port list,
// SetupAPI HID, Asio on Winsock and the firewall's COM interfaces.
#include "comport/win32/wmi_port_lister.h"
#include "ethernet/asio/asio_socket_layer.h"
#include "ethernet/win32/com_firewall.h"
#include "hid/win32/setupapi_hid_backend.h"
#include "links/d2xx.h"
#include "links/win32/converter_driver.h"
#include "links/win32/win32_serial.h"
#include "system/system_backends.h"

namespace orvo {

struct SystemBackends::Parts {
  Parts(StopSignal& stop, EngineLoop& loop)
      : converters(win32::MakeConverterDriver(stop)),
        serial_ports(stop),
        hid_devices(stop),
        sockets(loop) {}

  std::unique_ptr<D2xxDriver> converters;
  win32::Win32SerialBackend serial_ports;
  win32::WmiPortLister port_list;
  win32::SetupApiHidBackend hid_devices;
  win32::ComFirewall firewall;
  AsioSocketLayer sockets;
};

SystemBackends::SystemBackends(StopSignal& stop, EngineLoop& loop)
    : parts_(std::make_unique<Parts>(stop, loop)) {}

SystemBackends::~SystemBackends() = default;

void SystemBackends::AttachTo(BasicPlatform& platform) {
  platform.set_d2xx(parts_->converters.get());
  platform.set_serial(&parts_->serial_ports);
  platform.set_ports(&parts_->port_list);
  platform.set_hid(&parts_->hid_devices);
  platform.set_sockets(&parts_->sockets);
  platform.set_firewall(&parts_->firewall);
}

}  // namespace orvo
