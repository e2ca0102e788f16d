/*
 * Forwards each D2xxDriver call to a library loaded at run time, through a table of function
 * pointers. Load fills the whole table before an object exists, so the methods call through it
 * without null checks. FT_OpenEx pairs the library's handle with an event and files both under a
 * number of its own; the methods that take a handle look that number up with Find and answer
 * kFtInvalidHandle when it is unknown. The device map has no lock, so callers must not use one
 * object from several threads at once.
 */
#include "links/win32/d2xx_dll.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "system/win32/dll_function.h"

namespace orvo::win32 {
namespace {

// The library's calling convention and argument types, as its programmer's
// guide gives them. Handles are opaque pointers; every call returns a
// status where 0 is success.
using Status = ULONG;
using Handle = void*;
using ListDevicesFn = Status(WINAPI*)(void* arg1, void* arg2, DWORD flags);
using OpenExFn = Status(WINAPI*)(void* arg, DWORD flags, Handle* handle);
using CloseFn = Status(WINAPI*)(Handle handle);
using SetBaudRateFn = Status(WINAPI*)(Handle handle, ULONG baud);
using SetDataCharacteristicsFn = Status(WINAPI*)(Handle handle, UCHAR word_length, UCHAR stop_bits,
                                                 UCHAR parity);
using SetFlowControlFn = Status(WINAPI*)(Handle handle, USHORT mode, UCHAR xon, UCHAR xoff);
using PurgeFn = Status(WINAPI*)(Handle handle, ULONG mask);
using SetTimeoutsFn = Status(WINAPI*)(Handle handle, ULONG read_ms, ULONG write_ms);
using GetStatusFn = Status(WINAPI*)(Handle handle, DWORD* rx, DWORD* tx, DWORD* events);
using WriteFn = Status(WINAPI*)(Handle handle, void* buffer, DWORD size, DWORD* written);
using ReadFn = Status(WINAPI*)(Handle handle, void* buffer, DWORD size, DWORD* read);
using GetDeviceInfoFn = Status(WINAPI*)(Handle handle, ULONG* type, DWORD* id, char* serial,
                                        char* description, void* reserved);
using SetEventNotificationFn = Status(WINAPI*)(Handle handle, DWORD mask, void* event);

constexpr DWORD kOpenBySerialNumber = 1;
constexpr DWORD kEventReceivedChar = 1;

}  // namespace

// Defined here so that the header needs none of the library's signatures. The pointers belong to
// the loaded module and are valid only until FreeLibrary.
struct D2xxDll::Api {
  ListDevicesFn list_devices = nullptr;
  OpenExFn open_ex = nullptr;
  CloseFn close = nullptr;
  SetBaudRateFn set_baud_rate = nullptr;
  SetDataCharacteristicsFn set_data_characteristics = nullptr;
  SetFlowControlFn set_flow_control = nullptr;
  PurgeFn purge = nullptr;
  SetTimeoutsFn set_timeouts = nullptr;
  GetStatusFn get_status = nullptr;
  WriteFn write = nullptr;
  ReadFn read = nullptr;
  GetDeviceInfoFn get_device_info = nullptr;
  SetEventNotificationFn set_event_notification = nullptr;

  // Stops at the first name that is missing, which leaves the later pointers null; after false the
  // table must not be used, and Load discards it.
  bool Resolve(HMODULE module) {
    return ResolveDllFunction(module, "FT_ListDevices", list_devices) &&
           ResolveDllFunction(module, "FT_OpenEx", open_ex) &&
           ResolveDllFunction(module, "FT_Close", close) &&
           ResolveDllFunction(module, "FT_SetBaudRate", set_baud_rate) &&
           ResolveDllFunction(module, "FT_SetDataCharacteristics", set_data_characteristics) &&
           ResolveDllFunction(module, "FT_SetFlowControl", set_flow_control) &&
           ResolveDllFunction(module, "FT_Purge", purge) &&
           ResolveDllFunction(module, "FT_SetTimeouts", set_timeouts) &&
           ResolveDllFunction(module, "FT_GetStatus", get_status) &&
           ResolveDllFunction(module, "FT_Write", write) &&
           ResolveDllFunction(module, "FT_Read", read) &&
           ResolveDllFunction(module, "FT_GetDeviceInfo", get_device_info) &&
           ResolveDllFunction(module, "FT_SetEventNotification", set_event_notification);
  }
};

// The module is released here if a function is missing; otherwise the new object owns it and frees
// it in its destructor. Plain new is used because make_unique cannot reach the private
// constructor.
std::unique_ptr<D2xxDll> D2xxDll::Load(StopSignal& stop, const std::wstring& path) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return nullptr;
  auto api = std::make_unique<Api>();
  if (!api->Resolve(module)) {
    FreeLibrary(module);
    return nullptr;
  }
  return std::unique_ptr<D2xxDll>(new D2xxDll(stop, module, std::move(api)));
}

D2xxDll::D2xxDll(StopSignal& stop, HMODULE module, std::unique_ptr<Api> api)
    : stop_(stop), module_(module), api_(std::move(api)) {}

// The order matters: the library closes each device first, so that it no longer signals the event
// closed next, and the module goes last because the close function lives in it.
D2xxDll::~D2xxDll() {
  for (auto& [handle, device] : devices_) {
    api_->close(device.handle);
    CloseHandle(device.received);
  }
  FreeLibrary(module_);
}

// The pointer stays valid until its own entry is erased, since a std::map does not move its
// elements when others come or go.
D2xxDll::Device* D2xxDll::Find(FT_HANDLE handle) {
  auto it = devices_.find(handle);
  return it == devices_.end() ? nullptr : &it->second;
}

FT_STATUS D2xxDll::FT_ListDevices(std::uint32_t& count) {
  // In number-only mode the first argument points to the count. Starting at 0 gives a defined
  // result even if the library fails without writing it.
  DWORD number = 0;
  FT_STATUS status = api_->list_devices(&number, nullptr, kFtListNumberOnly);
  count = number;
  return status;
}

FT_STATUS D2xxDll::FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) {
  serial.fill('\0');
  // The index travels in the pointer argument itself.
  void* by_index = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index));
  FT_STATUS status = api_->list_devices(by_index, serial.data(), kFtListBySerialIndex);
  // Ends the text even if the library filled all 64 bytes, leaving at most 63 characters.
  serial.back() = '\0';
  return status;
}

FT_STATUS D2xxDll::FT_OpenEx(std::string_view serial, FT_HANDLE& handle) {
  // A string_view need not end in a zero and its data is const; the library wants a terminated,
  // writable buffer, which the copy provides.
  std::string text(serial);
  Handle opened = nullptr;
  FT_STATUS status = api_->open_ex(text.data(), kOpenBySerialNumber, &opened);
  if (status != kFtOk) return status;
  // Auto-reset: a wait that wakes for a received character also clears the signal, so the next
  // wait does not return for the same one.
  HANDLE received = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // WaitForReceive depends on this notification, so a device that cannot have it is closed again
  // and reported as not opened.
  if (!received || api_->set_event_notification(opened, kEventReceivedChar, received) != kFtOk) {
    if (received) CloseHandle(received);
    api_->close(opened);
    return kFtDeviceNotOpened;
  }
  // Numbers count up and are not handed out again after a close, so an old handle is refused and
  // does not reach a device opened later.
  handle = next_handle_++;
  devices_.emplace(handle, Device{opened, received});
  return kFtOk;
}

FT_STATUS D2xxDll::FT_EE_Read(FT_HANDLE handle, FtProgramData& data) {
  Device* device = Find(handle);
  if (!device) return kFtInvalidHandle;
  ULONG type = 0;
  DWORD id = 0;
  std::array<char, 16> serial{};
  std::array<char, 64> description{};
  FT_STATUS status =
      api_->get_device_info(device->handle, &type, &id, serial.data(), description.data(), nullptr);
  if (status != kFtOk) return status;
  serial.back() = description.back() = '\0';
  // An id of 0x04036001 gives vendor 0x0403 and product 0x6001.
  data.VendorId = static_cast<std::uint16_t>(id >> 16);
  data.ProductId = static_cast<std::uint16_t>(id & 0xFFFF);
  // The device information carries no manufacturer texts, so these fields are set empty and do not
  // keep what the caller had in them.
  CopyD2xxText("", data.Manufacturer);
  CopyD2xxText("", data.ManufacturerId);
  CopyD2xxText(description.data(), data.Description);
  CopyD2xxText(serial.data(), data.SerialNumber);
  return kFtOk;
}

// The entry goes even when the library reports a failed close, so the handle is invalid afterwards
// whatever the status. The pointer from Find dangles once the entry is erased, which is why the
// erase comes last.
FT_STATUS D2xxDll::FT_Close(FT_HANDLE handle) {
  Device* device = Find(handle);
  if (!device) return kFtInvalidHandle;
  FT_STATUS status = api_->close(device->handle);
  CloseHandle(device->received);
  devices_.erase(handle);
  return status;
}

FT_STATUS D2xxDll::FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  Device* device = Find(handle);
  return device ? api_->set_baud_rate(device->handle, baud) : kFtInvalidHandle;
}

FT_STATUS D2xxDll::FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length,
                                             std::uint8_t stop_bits, std::uint8_t parity) {
  Device* device = Find(handle);
  return device ? api_->set_data_characteristics(device->handle, word_length, stop_bits, parity)
                : kFtInvalidHandle;
}

FT_STATUS D2xxDll::FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                                     std::uint8_t xoff) {
  Device* device = Find(handle);
  return device ? api_->set_flow_control(device->handle, mode, xon, xoff) : kFtInvalidHandle;
}

FT_STATUS D2xxDll::FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  Device* device = Find(handle);
  return device ? api_->purge(device->handle, mask) : kFtInvalidHandle;
}

FT_STATUS D2xxDll::FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms, std::uint32_t write_ms) {
  Device* device = Find(handle);
  return device ? api_->set_timeouts(device->handle, read_ms, write_ms) : kFtInvalidHandle;
}

FT_STATUS D2xxDll::FT_GetStatus(FT_HANDLE handle, std::uint32_t& rx_count, std::uint32_t& tx_count,
                                std::uint32_t& event_status) {
  Device* device = Find(handle);
  if (!device) return kFtInvalidHandle;
  // DWORD and std::uint32_t are different types of the same size, so the library writes to locals
  // that are then copied. The copy happens on failure too; the status tells whether the counts
  // mean anything.
  DWORD rx = 0;
  DWORD tx = 0;
  DWORD events = 0;
  FT_STATUS status = api_->get_status(device->handle, &rx, &tx, &events);
  rx_count = rx;
  tx_count = tx;
  event_status = events;
  return status;
}

FT_STATUS D2xxDll::FT_Write(FT_HANDLE handle, std::span<const std::uint8_t> bytes,
                            std::uint32_t& written) {
  written = 0;
  Device* device = Find(handle);
  if (!device) return kFtInvalidHandle;
  // A stop is noticed only before the write begins; from there the call lasts until the library
  // returns, within the time-out given to FT_SetTimeouts.
  if (stop_.Stopped()) return kFtStopped;
  DWORD sent = 0;
  // The library takes a non-const buffer but only reads it.
  FT_STATUS status = api_->write(device->handle, const_cast<std::uint8_t*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()), &sent);
  written = sent;
  return status;
}

FT_STATUS D2xxDll::FT_Read(FT_HANDLE handle, std::span<std::uint8_t> buffer, std::uint32_t& read) {
  read = 0;
  Device* device = Find(handle);
  if (!device) return kFtInvalidHandle;
  DWORD got = 0;
  // The library reports success also when its read time-out ends the call early, so the caller has
  // to compare the count with the buffer's size.
  FT_STATUS status =
      api_->read(device->handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got);
  read = got;
  return status;
}

// Success with rx_count 0 means that the time ran out with nothing received. The bytes stay in the
// library's queue for FT_Read.
FT_STATUS D2xxDll::WaitForReceive(FT_HANDLE handle, std::uint32_t polls, std::uint32_t& rx_count) {
  rx_count = 0;
  Device* device = Find(handle);
  if (!device) return kFtInvalidHandle;
  // Turns a number of status polls into the time they would have taken; 0 polls still checks the
  // queue once.
  const auto deadline = std::chrono::steady_clock::now() + kStatusQueryCost * polls;
  while (true) {
    if (stop_.Stopped()) return kFtStopped;
    DWORD rx = 0;
    DWORD tx = 0;
    DWORD events = 0;
    // The queue is asked before each wait because the event alone proves little: it may still be
    // set from bytes already read. Such a wake-up finds rx 0 and waits again for the time left.
    FT_STATUS status = api_->get_status(device->handle, &rx, &tx, &events);
    if (status != kFtOk) return status;
    if (rx > 0) {
      rx_count = rx;
      return kFtOk;
    }
    // Rounded up, so 0.4 ms left waits 1 ms and does not end the wait early.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kFtOk;
    HANDLE events_to_wait[2] = {device->received, stop_.handle()};
    DWORD waited =
        WaitForMultipleObjects(2, events_to_wait, FALSE, static_cast<DWORD>(left.count()));
    if (waited == WAIT_TIMEOUT) return kFtOk;
    // A failed wait returns at once, so looping on it would spin until the deadline. A stop needs
    // no case here: the check at the top of the loop answers it.
    if (waited == WAIT_FAILED) return kFtIoError;
  }
}

}  // namespace orvo::win32
