#pragma once

#include <filesystem>
#include <string>

#include "base/clock.h"
#include "base/stop_signal.h"
#include "ethernet/socket_layer.h"

namespace orvo {

class D2xxDriver;
class PortLister;
class HidBackend;
class SerialBackend;
class Firewall;
class DeviceDoctor;

// Everything the session takes from the machine, in the session's own words.
// A backend that this build or machine lacks is null; the session then shows
// what the original showed when the platform refused it.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual Clock& clock() = 0;
  virtual StopSignal& stop() = 0;
  // The folder that holds the package (the working directory).
  virtual std::filesystem::path WorkingDirectory() const = 0;
  // Caption of the application message boxes.
  virtual std::string ApplicationName() const = 0;

  // Converters (FTDI D2XX or its stand-in).
  virtual D2xxDriver* d2xx() { return nullptr; }
  // Serial ports by name (the COM port link).
  virtual SerialBackend* serial() { return nullptr; }
  // The system's list of serial ports.
  virtual PortLister* ports() { return nullptr; }
  // Starts the socket layer; false when there is none.
  virtual bool InitSockets() { return false; }
  // HID discovery, reports and device changes.
  virtual HidBackend* hid() { return nullptr; }
  // The socket layer of the Ethernet path; null when there is none.
  virtual SocketLayer* sockets() { return nullptr; }
  // The system's firewall; null where there is none to ask.
  virtual Firewall* firewall() { return nullptr; }
  // Starts device discovery for the HID bootloader; false when there is none.
  virtual bool LoadSetupApi() { return hid() != nullptr; }
  // Says why attached devices cannot be used; null where there is none.
  virtual DeviceDoctor* doctor() { return nullptr; }
};

// A platform assembled from parts, for the front ends and the tests.
class BasicPlatform : public Platform {
 public:
  BasicPlatform(Clock& clock, StopSignal& stop, std::filesystem::path dir, std::string name)
      : clock_(clock), stop_(stop), dir_(std::move(dir)), name_(std::move(name)) {}

  Clock& clock() override { return clock_; }
  StopSignal& stop() override { return stop_; }
  std::filesystem::path WorkingDirectory() const override { return dir_; }
  std::string ApplicationName() const override { return name_; }
  D2xxDriver* d2xx() override { return d2xx_; }
  SerialBackend* serial() override { return serial_; }
  PortLister* ports() override { return ports_; }

  void set_d2xx(D2xxDriver* d2xx) { d2xx_ = d2xx; }
  void set_serial(SerialBackend* serial) { serial_ = serial; }
  void set_ports(PortLister* ports) { ports_ = ports; }
  HidBackend* hid() override { return hid_; }

  void set_hid(HidBackend* hid) { hid_ = hid; }
  bool InitSockets() override { return sockets_ != nullptr && sockets_->Startup(); }
  SocketLayer* sockets() override { return sockets_; }
  Firewall* firewall() override { return firewall_; }

  void set_sockets(SocketLayer* sockets) { sockets_ = sockets; }
  void set_firewall(Firewall* firewall) { firewall_ = firewall; }
  DeviceDoctor* doctor() override { return doctor_; }
  void set_doctor(DeviceDoctor* doctor) { doctor_ = doctor; }

 private:
  Clock& clock_;
  StopSignal& stop_;
  std::filesystem::path dir_;
  std::string name_;
  D2xxDriver* d2xx_ = nullptr;
  SerialBackend* serial_ = nullptr;
  PortLister* ports_ = nullptr;
  HidBackend* hid_ = nullptr;
  SocketLayer* sockets_ = nullptr;
  Firewall* firewall_ = nullptr;
  DeviceDoctor* doctor_ = nullptr;
};

}  // namespace orvo
