#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvo {

// The converter driver as the updater uses it: twelve operations, each
// returning a status where 0 is success. Backends: the system's serial device
// of the converter (tty), and in-process simulated converters.
using FT_STATUS = std::uint32_t;
using FT_HANDLE = std::uint64_t;  // 0: not open

inline constexpr FT_STATUS kFtOk = 0;
inline constexpr FT_STATUS kFtInvalidHandle = 1;
inline constexpr FT_STATUS kFtDeviceNotFound = 2;
inline constexpr FT_STATUS kFtDeviceNotOpened = 3;
inline constexpr FT_STATUS kFtIoError = 4;
inline constexpr FT_STATUS kFtInvalidArgument = 5;
inline constexpr FT_STATUS kFtStopped = 6;  // a stop request ended the call

inline constexpr std::uint32_t kFtListNumberOnly = 0x80000000;
inline constexpr std::uint32_t kFtListBySerialIndex = 0x40000001;
inline constexpr std::uint32_t kFtPurgeRx = 1;
inline constexpr std::uint32_t kFtPurgeTx = 2;
inline constexpr std::uint16_t kFtFlowNone = 0x0000;
inline constexpr std::uint16_t kFtFlowXonXoff = 0x0400;
inline constexpr std::uint32_t kFtEventDeviceGone = 2;

// The converter's EEPROM record, as far as the updater reads it. The string
// fields are caller-owned buffers; a backend writes at most their size,
// zero-terminated.
struct FtProgramData {
  std::uint32_t Signature1 = 0;
  std::uint32_t Signature2 = 0xFFFFFFFF;
  std::uint32_t Version = 2;
  std::uint16_t VendorId = 0;
  std::uint16_t ProductId = 0;
  std::span<char> Manufacturer;
  std::span<char> ManufacturerId;
  std::span<char> Description;
  std::span<char> SerialNumber;
};

// Writes `text` into a caller's string field of the driver: cut to fit,
// zero-terminated, nothing written to an empty field.
inline void CopyD2xxText(std::string_view text, std::span<char> field) {
  if (field.empty()) return;
  std::size_t n = std::min(text.size(), field.size() - 1);
  std::copy_n(text.begin(), n, field.begin());
  field[n] = '\0';
}

class D2xxDriver {
 public:
  // What one status query costs on our backends. The exchanges' budgets of
  // 29,999 and 59,999 queries become waits of about 1.05 s and 2.1 s.
  static constexpr std::chrono::nanoseconds kStatusQueryCost = std::chrono::microseconds(35);

  virtual ~D2xxDriver() = default;
  // FT_ListDevices with "number only": the number of attached converters.
  virtual FT_STATUS FT_ListDevices(std::uint32_t& count) = 0;
  // FT_ListDevices "by index, serial number".
  virtual FT_STATUS FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) = 0;
  // Opens by serial number.
  virtual FT_STATUS FT_OpenEx(std::string_view serial, FT_HANDLE& handle) = 0;
  virtual FT_STATUS FT_EE_Read(FT_HANDLE handle, FtProgramData& data) = 0;
  virtual FT_STATUS FT_Close(FT_HANDLE handle) = 0;
  virtual FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) = 0;
  virtual FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length,
                                              std::uint8_t stop_bits, std::uint8_t parity) = 0;
  virtual FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                                      std::uint8_t xoff) = 0;
  virtual FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) = 0;
  virtual FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms,
                                   std::uint32_t write_ms) = 0;
  virtual FT_STATUS FT_GetStatus(FT_HANDLE handle, std::uint32_t& rx_count, std::uint32_t& tx_count,
                                 std::uint32_t& event_status) = 0;
  virtual FT_STATUS FT_Write(FT_HANDLE handle, std::span<const std::uint8_t> bytes,
                             std::uint32_t& written) = 0;
  virtual FT_STATUS FT_Read(FT_HANDLE handle, std::span<std::uint8_t> buffer,
                            std::uint32_t& read) = 0;

  // A run of up to `polls` status queries in a row, as one blocking wait that
  // returns as soon as a byte is queued (rx_count > 0) or after
  // polls x kStatusQueryCost. Not a busy loop.
  virtual FT_STATUS WaitForReceive(FT_HANDLE handle, std::uint32_t polls,
                                   std::uint32_t& rx_count) = 0;
};

}  // namespace orvo
