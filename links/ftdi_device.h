#pragma once

#include <array>

#include "links/d2xx.h"

namespace orvo {

// The record of one converter. Records stay in their slot until the program
// ends; a converter that is attached again gets a new slot.
class CFTDIDevice {
 public:
  CFTDIDevice() {
    m_programData.Manufacturer = m_achManufacturer;
    m_programData.ManufacturerId = m_achManufacturerId;
    m_programData.Description = m_achDescription;
    m_programData.SerialNumber = m_szSerial;
  }
  CFTDIDevice(const CFTDIDevice&) = delete;
  CFTDIDevice& operator=(const CFTDIDevice&) = delete;
  virtual ~CFTDIDevice() = default;

  FT_HANDLE m_hDevice = 0;
  bool m_bReady = false;
  // Serial number from the device list; reading the EEPROM overwrites it.
  std::array<char, 64> m_szSerial{};
  std::array<char, 64> m_achDescription{};
  std::array<char, 32> m_achManufacturer{};
  std::array<char, 16> m_achManufacturerId{};
  FtProgramData m_programData;
};

}  // namespace orvo
