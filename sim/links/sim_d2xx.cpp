#include "sim/links/sim_d2xx.h"

#include <algorithm>

namespace orvo::sim {
namespace {

constexpr Duration kUnsetWriteBound = 10s;

}  // namespace

SimD2xxDriver::SimD2xxDriver(VirtualClock& clock)
    : clock_(clock), alive_(std::make_shared<bool>(true)) {}

SimD2xxDriver::~SimD2xxDriver() = default;

void SimD2xxDriver::Plug(const SimConverterInfo& info, DeviceModel* model) {
  auto converter = std::make_unique<Converter>();
  converter->info = info;
  converter->line = std::make_unique<SimLine>(clock_, model);
  converters_.push_back(std::move(converter));
}

void SimD2xxDriver::PlugAt(Duration t, SimConverterInfo info, DeviceModel* model) {
  std::weak_ptr<bool> alive = alive_;
  clock_.At(t, [this, alive, info = std::move(info), model] {
    if (alive.lock()) Plug(info, model);
  });
}

void SimD2xxDriver::Unplug(std::string_view serial) {
  if (Converter* converter = FindPlugged(serial)) {
    converter->present = false;
    converter->line->Detach();
  }
}

void SimD2xxDriver::UnplugAt(Duration t, std::string serial) {
  std::weak_ptr<bool> alive = alive_;
  clock_.At(t, [this, alive, serial = std::move(serial)] {
    if (alive.lock()) Unplug(serial);
  });
}

void SimD2xxDriver::SetOpenElsewhere(std::string_view serial, bool held) {
  if (Converter* converter = FindPlugged(serial)) converter->open_elsewhere = held;
}

void SimD2xxDriver::SetListable(std::string_view serial, bool listable) {
  if (Converter* converter = FindPlugged(serial)) converter->listable = listable;
}

SimLine* SimD2xxDriver::LineOf(std::string_view serial) {
  Converter* converter = FindPlugged(serial);
  return converter ? converter->line.get() : nullptr;
}

SimD2xxDriver::Converter* SimD2xxDriver::FindPlugged(std::string_view serial) {
  for (auto& converter : converters_) {
    if (converter->present && converter->info.serial == serial) return converter.get();
  }
  return nullptr;
}

SimD2xxDriver::Converter* SimD2xxDriver::Find(FT_HANDLE handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second;
}

std::vector<SimD2xxDriver::Converter*> SimD2xxDriver::Present() {
  std::vector<Converter*> list;
  for (auto& converter : converters_) {
    if (converter->present) list.push_back(converter.get());
  }
  return list;
}

FT_STATUS SimD2xxDriver::FT_ListDevices(std::uint32_t& count) {
  count = static_cast<std::uint32_t>(Present().size());
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) {
  auto list = Present();
  if (index >= list.size() || !list[index]->listable) return kFtDeviceNotFound;
  CopyD2xxText(list[index]->info.serial, serial);
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_OpenEx(std::string_view serial, FT_HANDLE& handle) {
  Converter* converter = FindPlugged(serial);
  if (!converter) return kFtDeviceNotFound;
  if (converter->open || converter->open_elsewhere) return kFtDeviceNotOpened;
  converter->open = true;
  handle = next_handle_++;
  handles_.emplace(handle, converter);
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_EE_Read(FT_HANDLE handle, FtProgramData& data) {
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  data.VendorId = converter->info.vendor_id;
  data.ProductId = converter->info.product_id;
  CopyD2xxText("FTDI", data.Manufacturer);
  CopyD2xxText("FT", data.ManufacturerId);
  CopyD2xxText(converter->info.description, data.Description);
  CopyD2xxText(converter->info.serial, data.SerialNumber);
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_Close(FT_HANDLE handle) {
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  converter->open = false;
  handles_.erase(handle);
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  if (baud == 0) return kFtInvalidArgument;
  converter->line->SetBaud(baud);
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length,
                                                   std::uint8_t stop_bits, std::uint8_t parity) {
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  if ((word_length != 7 && word_length != 8) || (stop_bits != 0 && stop_bits != 2) || parity > 4) {
    return kFtInvalidArgument;
  }
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                                           std::uint8_t xoff) {
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  converter->line->SetXonXoff(mode == kFtFlowXonXoff, xon, xoff);
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  if (mask & kFtPurgeRx) converter->line->PurgeReceive();
  if (mask & kFtPurgeTx) converter->line->PurgeTransmit();
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_SetTimeouts(FT_HANDLE handle, std::uint32_t /*read_ms*/,
                                        std::uint32_t write_ms) {
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  converter->write_ms = write_ms;
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_GetStatus(FT_HANDLE handle, std::uint32_t& rx_count,
                                      std::uint32_t& tx_count, std::uint32_t& event_status) {
  rx_count = tx_count = event_status = 0;
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) {
    event_status = kFtEventDeviceGone;
    return kFtOk;
  }
  rx_count = static_cast<std::uint32_t>(converter->line->Available());
  tx_count = static_cast<std::uint32_t>(converter->line->TransmitPending());
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_Write(FT_HANDLE handle, std::span<const std::uint8_t> bytes,
                                  std::uint32_t& written) {
  written = 0;
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  Duration limit =
      converter->write_ms ? std::chrono::milliseconds(converter->write_ms) : kUnsetWriteBound;
  written = static_cast<std::uint32_t>(converter->line->Write(bytes, clock_.Now() + limit));
  return kFtOk;
}

FT_STATUS SimD2xxDriver::FT_Read(FT_HANDLE handle, std::span<std::uint8_t> buffer,
                                 std::uint32_t& read) {
  read = 0;
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  read = static_cast<std::uint32_t>(converter->line->Read(buffer));
  return kFtOk;
}

FT_STATUS SimD2xxDriver::WaitForReceive(FT_HANDLE handle, std::uint32_t polls,
                                        std::uint32_t& rx_count) {
  rx_count = 0;
  Converter* converter = Find(handle);
  if (!converter) return kFtInvalidHandle;
  if (!converter->present) return kFtIoError;
  rx_count = static_cast<std::uint32_t>(
      converter->line->WaitForData(clock_.Now() + kStatusQueryCost * polls));
  return kFtOk;
}

}  // namespace orvo::sim
