#pragma once

#include <windows.h>
// windows.h first.
#include <setupapi.h>

#include <optional>

namespace orvo::win32 {

// The six device-installation functions the HID search uses, resolved from
// setupapi.dll at run time (tests give their own).
struct SetupApiFunctions {
  decltype(&::SetupDiGetClassDevsW) get_class_devs = nullptr;
  decltype(&::SetupDiEnumDeviceInterfaces) enum_device_interfaces = nullptr;
  decltype(&::SetupDiDestroyDeviceInfoList) destroy_device_info_list = nullptr;
  decltype(&::SetupDiGetDeviceRegistryPropertyW) get_device_registry_property = nullptr;
  decltype(&::SetupDiEnumDeviceInfo) enum_device_info = nullptr;
  decltype(&::SetupDiGetDeviceInterfaceDetailW) get_device_interface_detail = nullptr;
};

// setupapi.dll, loaded with LoadLibraryW, freed when this goes.
class SetupApiLibrary {
 public:
  // None when the library or one of the six entry points is missing; the
  // library is freed again then.
  static std::optional<SetupApiLibrary> Load();
  ~SetupApiLibrary();
  SetupApiLibrary(SetupApiLibrary&& other) noexcept;
  SetupApiLibrary& operator=(SetupApiLibrary&&) = delete;
  SetupApiLibrary(const SetupApiLibrary&) = delete;
  SetupApiLibrary& operator=(const SetupApiLibrary&) = delete;

  const SetupApiFunctions& functions() const { return functions_; }

 private:
  SetupApiLibrary(HMODULE module, const SetupApiFunctions& functions)
      : module_(module), functions_(functions) {}
  HMODULE module_;
  SetupApiFunctions functions_;
};

}  // namespace orvo::win32
