#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "comport/port_lister.h"

namespace orvo::win32 {

// The COM calls of one query for the system's serial ports, in the order
// they are made (com_wmi_query.h makes them; tests stand in for them).
class WmiQuery {
 public:
  virtual ~WmiQuery() = default;
  virtual HRESULT InitializeCom() = 0;       // CoInitializeEx, multithreaded
  virtual HRESULT InitializeSecurity() = 0;  // CoInitializeSecurity
  virtual HRESULT CreateLocator() = 0;       // the IWbemLocator object
  virtual HRESULT ConnectServer() = 0;       // ROOT\CIMV2
  virtual HRESULT SetProxyBlanket() = 0;     // on the services object
  virtual HRESULT ExecQuery() = 0;           // SELECT * FROM Win32_SerialPort
  // The DeviceID of the next port; false when none is left.
  virtual bool NextDeviceId(std::wstring& id) = 0;
  // Releases the objects obtained so far and uninitialises COM.
  virtual void Finish() = 0;
};

// "COM%d" with the number read from a DeviceID such as "COM12": every
// character after the first three counts as a digit (character code - 48),
// in 16-bit arithmetic, and the number is kept in 8 bits, as the system's
// port list has always been read.
std::string PortNameFromDeviceId(std::wstring_view id);

// The serial ports that WMI lists, in its order. Each failing step gives its
// own log line.
class WmiPortLister final : public PortLister {
 public:
  using QueryFactory = std::unique_ptr<WmiQuery> (*)();
  // By default the real COM calls.
  explicit WmiPortLister(QueryFactory factory = nullptr);
  bool ListPorts(std::vector<std::string>& names, std::string& failure) override;

 private:
  QueryFactory factory_;
};

}  // namespace orvo::win32
