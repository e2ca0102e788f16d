#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/stop_signal.h"
#include "links/converter_entry.h"
#include "links/converter_ports.h"
#include "links/d2xx.h"
#include "links/win32/comm_port.h"
#include "system/win32/stop_event.h"

namespace orvo::win32 {

// Lists the converters the driver offers; ConverterEntry::path is the name
// of the converter's COM port.
using ConverterLister = std::function<std::vector<ConverterEntry>()>;

// The converter driver over the converters' virtual COM ports, for machines
// without the vendor's D2XX DLL and for ports named in ORVO_FTDI_DEVICES.
// One byte read ahead while waiting for input lets a wait return as soon as
// the first byte arrives without a status loop.
class ComD2xxDriver final : public D2xxDriver {
 public:
  ComD2xxDriver(StopSignal& stop, ConverterLister lister);
  ~ComD2xxDriver() override;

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
    std::unique_ptr<CommPort> io;
    ConverterEntry converter;
    std::uint32_t read_ms = 0;
    std::uint32_t write_ms = 0;
    std::vector<std::uint8_t> ahead;  // read while waiting, not yet delivered
  };
  template <typename Edit>
  FT_STATUS EditState(FT_HANDLE handle, Edit edit);

  StopEvent stop_;
  ConverterLister lister_;
  ConverterPorts<Port> ports_;
};

}  // namespace orvo::win32
