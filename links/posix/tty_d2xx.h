#pragma once

#include "base/stop_signal.h"
#include "links/converter_ports.h"
#include "links/d2xx.h"
#include "links/posix/converter_list.h"
#include "links/posix/stop_waker.h"

namespace orvo::posix {

// The converter driver over the serial devices that the kernel's FTDI driver
// provides (or the devices named in ORVO_FTDI_DEVICES). Every wait is one
// poll() that a stop request ends.
class TtyD2xxDriver final : public D2xxDriver {
 public:
  explicit TtyD2xxDriver(StopSignal& stop);
  ~TtyD2xxDriver() override;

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

 private:
  struct Port {
    int fd = -1;
    ConverterEntry converter;
    std::uint32_t read_ms = 0;
    std::uint32_t write_ms = 0;
  };
  // Changes the line settings of an open port with `edit`.
  template <typename Edit>
  FT_STATUS EditTermios(FT_HANDLE handle, Edit edit);

  StopWaker waker_;
  ConverterPorts<Port> ports_;
};

}  // namespace orvo::posix
