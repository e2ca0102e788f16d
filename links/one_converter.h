#pragma once

#include <string>

#include "links/d2xx.h"

namespace orvo {

// The converter driver as one session of a multi-unit run sees it: only the
// converter with one serial number is listed, so the session's monitor
// takes that converter and never meets the others. Every other call goes
// to the driver underneath.
class OneConverterD2xx final : public D2xxDriver {
 public:
  OneConverterD2xx(D2xxDriver& inner, std::string serial)
      : inner_(inner), serial_(std::move(serial)) {}

  FT_STATUS FT_ListDevices(std::uint32_t& count) override;
  FT_STATUS FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) override;
  FT_STATUS FT_OpenEx(std::string_view serial, FT_HANDLE& handle) override;
  FT_STATUS FT_EE_Read(FT_HANDLE handle, FtProgramData& data) override {
    return inner_.FT_EE_Read(handle, data);
  }
  FT_STATUS FT_Close(FT_HANDLE handle) override { return inner_.FT_Close(handle); }
  FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) override {
    return inner_.FT_SetBaudRate(handle, baud);
  }
  FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length,
                                      std::uint8_t stop_bits, std::uint8_t parity) override {
    return inner_.FT_SetDataCharacteristics(handle, word_length, stop_bits, parity);
  }
  FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                              std::uint8_t xoff) override {
    return inner_.FT_SetFlowControl(handle, mode, xon, xoff);
  }
  FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) override {
    return inner_.FT_Purge(handle, mask);
  }
  FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms,
                           std::uint32_t write_ms) override {
    return inner_.FT_SetTimeouts(handle, read_ms, write_ms);
  }
  FT_STATUS FT_GetStatus(FT_HANDLE handle, std::uint32_t& rx_count, std::uint32_t& tx_count,
                         std::uint32_t& event_status) override {
    return inner_.FT_GetStatus(handle, rx_count, tx_count, event_status);
  }
  FT_STATUS FT_Write(FT_HANDLE handle, std::span<const std::uint8_t> bytes,
                     std::uint32_t& written) override {
    return inner_.FT_Write(handle, bytes, written);
  }
  FT_STATUS FT_Read(FT_HANDLE handle, std::span<std::uint8_t> buffer,
                    std::uint32_t& read) override {
    return inner_.FT_Read(handle, buffer, read);
  }
  FT_STATUS WaitForReceive(FT_HANDLE handle, std::uint32_t polls,
                           std::uint32_t& rx_count) override {
    return inner_.WaitForReceive(handle, polls, rx_count);
  }

 private:
  // Whether the converter is listed underneath now.
  bool Present(FT_STATUS& status);

  D2xxDriver& inner_;
  std::string serial_;
};

}  // namespace orvo
