#include "hid/win32/setupapi_functions.h"

namespace orvo::win32 {
namespace {

template <typename F>
bool Resolve(HMODULE module, const char* name, F& function) {
  function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

}  // namespace

std::optional<SetupApiLibrary> SetupApiLibrary::Load() {
  HMODULE module = LoadLibraryW(L"setupapi.dll");
  if (!module) return std::nullopt;
  SetupApiFunctions f;
  const bool all =
      Resolve(module, "SetupDiGetClassDevsW", f.get_class_devs) &&
      Resolve(module, "SetupDiEnumDeviceInterfaces", f.enum_device_interfaces) &&
      Resolve(module, "SetupDiDestroyDeviceInfoList", f.destroy_device_info_list) &&
      Resolve(module, "SetupDiGetDeviceRegistryPropertyW", f.get_device_registry_property) &&
      Resolve(module, "SetupDiEnumDeviceInfo", f.enum_device_info) &&
      Resolve(module, "SetupDiGetDeviceInterfaceDetailW", f.get_device_interface_detail);
  if (!all) {
    FreeLibrary(module);
    return std::nullopt;
  }
  return SetupApiLibrary(module, f);
}

SetupApiLibrary::SetupApiLibrary(SetupApiLibrary&& other) noexcept
    : module_(other.module_), functions_(other.functions_) {
  other.module_ = nullptr;
}

SetupApiLibrary::~SetupApiLibrary() {
  if (module_) FreeLibrary(module_);
}

}  // namespace orvo::win32
