#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "links/d2xx.h"
#include "sim/device_model.h"
#include "sim/links/sim_line.h"

namespace orvo::sim {

struct SimConverterInfo {
  std::string serial;
  std::uint16_t vendor_id = 0x0403;
  std::uint16_t product_id = 0x6001;
  std::string description = "Simulated converter";
};

// Converters whose far end is an in-process device model, on the virtual
// clock. Converters are plugged and unplugged on demand, at once or at a
// virtual time; one can be "open elsewhere" (held by another program) or
// counted but not yet listable.
class SimD2xxDriver : public D2xxDriver {
 public:
  explicit SimD2xxDriver(VirtualClock& clock);
  ~SimD2xxDriver() override;

  // `model` may be null: nothing answers on that converter.
  void Plug(const SimConverterInfo& info, DeviceModel* model);
  void PlugAt(Duration t, SimConverterInfo info, DeviceModel* model);
  void Unplug(std::string_view serial);
  void UnplugAt(Duration t, std::string serial);
  void SetOpenElsewhere(std::string_view serial, bool held);
  void SetListable(std::string_view serial, bool listable);
  // The wire of the plugged converter with this serial number, or null.
  SimLine* LineOf(std::string_view serial);
  std::size_t OpenCount() const { return handles_.size(); }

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
  struct Converter {
    SimConverterInfo info;
    std::unique_ptr<SimLine> line;
    bool present = true;
    bool open = false;
    bool open_elsewhere = false;
    bool listable = true;
    std::uint32_t write_ms = 0;
  };
  Converter* FindPlugged(std::string_view serial);
  // The converter behind an open handle; null when the handle is unknown.
  Converter* Find(FT_HANDLE handle);
  std::vector<Converter*> Present();

  VirtualClock& clock_;
  std::shared_ptr<bool> alive_;
  std::vector<std::unique_ptr<Converter>> converters_;
  std::map<FT_HANDLE, Converter*> handles_;
  FT_HANDLE next_handle_ = 1;
};

}  // namespace orvo::sim
