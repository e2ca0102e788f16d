#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "base/stop_signal.h"
#include "links/d2xx.h"
#include "system/win32/stop_event.h"

namespace orvo::win32 {

// The converter driver through the vendor's D2XX library (FTD2XX.dll),
// loaded at run time: the program starts and runs its other paths on a
// machine without it.
//
// The converter's EEPROM record is not read: its layout changes with the
// library's version, and the updater takes only the USB ids from it, which
// FT_GetDeviceInfo reports as well (vendor id in the high word). Waiting
// for input is an event the library signals on each received character,
// waited on together with the stop event.
class D2xxDll final : public D2xxDriver {
 public:
  static constexpr const wchar_t* kDefaultName = L"ftd2xx.dll";

  // Null when the library or one of its entry points is missing.
  static std::unique_ptr<D2xxDll> Load(StopSignal& stop, const std::wstring& path = kDefaultName);
  ~D2xxDll() override;

  FT_STATUS FT_ListDevices(std::uint32_t& count) override;
  FT_STATUS FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) override;
  FT_STATUS FT_OpenEx(std::string_view serial, FT_HANDLE& handle) override;
  FT_STATUS FT_EE_Read(FT_HANDLE handle, FtProgramData& data) override;
  FT_STATUS FT_Close(FT_HANDLE handle) override;
  FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) override;
  FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length,
                                      std::uint8_t stop_bits, std::uint8_t parity) override;
  FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                              std::uint8_t xoff) override;
  FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) override;
  FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms,
                           std::uint32_t write_ms) override;
  FT_STATUS FT_GetStatus(FT_HANDLE handle, std::uint32_t& rx_count, std::uint32_t& tx_count,
                         std::uint32_t& event_status) override;
  FT_STATUS FT_Write(FT_HANDLE handle, std::span<const std::uint8_t> bytes,
                     std::uint32_t& written) override;
  FT_STATUS FT_Read(FT_HANDLE handle, std::span<std::uint8_t> buffer, std::uint32_t& read) override;
  FT_STATUS WaitForReceive(FT_HANDLE handle, std::uint32_t polls, std::uint32_t& rx_count) override;

  struct Api;  // the library's entry points

 private:
  struct Device {
    void* handle = nullptr;     // the library's handle
    HANDLE received = nullptr;  // signalled by the library on received bytes
  };
  D2xxDll(StopSignal& stop, HMODULE module, std::unique_ptr<Api> api);
  Device* Find(FT_HANDLE handle);

  StopEvent stop_;
  HMODULE module_;
  std::unique_ptr<Api> api_;
  std::map<FT_HANDLE, Device> devices_;
  FT_HANDLE next_handle_ = 1;
};

}  // namespace orvo::win32
